#include "Library/MpegAudioInfo.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include "Platform/ByteReader.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel::MpegAudioInfo {

namespace {

namespace BW = ByteReader;

// Where the first frame is looked for behind the tag: encoders and taggers
// leave some padding, never this much.
constexpr uint64_t kSyncSearch = 64 * 1024;
// Pieces read while walking frames of a file without a length header.
constexpr uint64_t kWalkPiece = 256 * 1024;

constexpr int kLayer3Kbps[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG-2 and 2.5
};
constexpr int kRates[3] = {44100, 48000, 32000};

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.sampleRate == b.sampleRate;
}

const uint8_t* at(std::string_view bytes, uint64_t offset) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

// The frame count of a Xing/Info header or a VBRI header inside the first frame; 0 without one.
uint32_t headerFrames(std::string_view frame, const FrameHeader& h) {
    const uint64_t xing = 4 + uint64_t(h.sideInfo);
    if (BW::startsWith(frame, xing, "Xing") || BW::startsWith(frame, xing, "Info")) {
        const uint32_t flags = BW::u32be(frame, xing + 4);
        return (flags & 1) ? BW::u32be(frame, xing + 8) : 0;
    }
    if (BW::startsWith(frame, 36, "VBRI")) return BW::u32be(frame, 36 + 14);
    return 0;
}

// Sums the samples of the frames from `start` to the end of the file,
// hopping from header to header; bytes that are no frame of the same stream
// (a trailing tag, damage) are stepped over one at a time.
uint64_t walkSamples(const ReadOnlyFile& file, uint64_t start, uint64_t size, const FrameHeader& first) {
    uint64_t samples = 0;
    uint64_t pos = start;  // the next byte to look at
    while (pos + 4 <= size) {
        const auto piece = file.read(pos, kWalkPiece);
        if (!piece || piece->size() < 4) break;
        const std::string_view bytes = *piece;
        uint64_t i = 0;
        while (i + 4 <= bytes.size()) {
            const auto h = parseHeader(at(bytes, i));
            if (h && sameStream(*h, first)) {
                if (pos + i + h->length > size) return samples;  // a frame cut off at the end
                samples += uint64_t(h->samples);
                i += h->length;
            } else {
                ++i;
            }
        }
        // Past the last header looked at: within the piece's last three bytes,
        // or behind it where a frame reached beyond it.
        pos += i;
    }
    return samples;
}

}  // namespace

std::optional<FrameHeader> parseHeader(const uint8_t* b) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.sampleRate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const bool mono = (b[3] >> 6) == 3;
    h.channels = mono ? 1 : 2;
    h.samples = h.version == 1 ? 1152 : 576;
    const int kbps = kLayer3Kbps[h.version == 1 ? 0 : 1][bitrateIndex];
    const int padding = (b[2] >> 1) & 1;
    h.length = uint32_t(h.samples / 8 * kbps * 1000 / h.sampleRate + padding);
    h.sideInfo = h.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return h;
}

std::optional<Info> read(const ReadOnlyFile& file, uint64_t audioStart) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return std::nullopt;
    const uint64_t size = uint64_t(st.st_size);
    if (audioStart >= size) return std::nullopt;
    // The search window plus room for the frame found at its end and the next header.
    const auto head = file.read(audioStart, kSyncSearch + 2 * 1441 + 4);
    if (!head) return std::nullopt;
    const std::string_view bytes = *head;
    for (uint64_t i = 0; i + 4 <= bytes.size() && i < kSyncSearch; ++i) {
        const auto h = parseHeader(at(bytes, i));
        if (!h) continue;
        // A sync word in tag padding or garbage: the next frame must follow where this one ends.
        const uint64_t next = i + h->length;
        const bool endsFile = audioStart + next == size;
        if (!endsFile) {
            if (next + 4 > bytes.size()) continue;
            const auto n = parseHeader(at(bytes, next));
            if (!n || !sameStream(*n, *h)) continue;
        }
        Info info;
        info.sampleRate = h->sampleRate;
        info.channels = h->channels;
        const uint32_t frames = headerFrames(BW::slice(bytes, i, h->length), *h);
        const uint64_t samples = frames > 0 ? uint64_t(frames) * uint64_t(h->samples)
                                            : walkSamples(file, audioStart + i, size, *h);
        info.duration = double(samples) / double(h->sampleRate);
        return info;
    }
    return std::nullopt;
}

}  // namespace quavel::MpegAudioInfo
