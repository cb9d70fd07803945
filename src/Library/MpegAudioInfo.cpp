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

// What a Xing, Info or VBRI header inside the first frame tells.
struct LengthHeader {
    uint32_t frames = 0;  // 0 without a header or without the count
    uint32_t bytes = 0;   // of the stream; 0 when not given
    bool constant = false;  // "Info": the encoder's mark of a constant bit rate
};

LengthHeader lengthHeader(std::string_view frame, const FrameHeader& h) {
    LengthHeader out;
    const uint64_t xing = 4 + uint64_t(h.sideInfo);
    if (BW::startsWith(frame, xing, "Xing") || BW::startsWith(frame, xing, "Info")) {
        const uint32_t flags = BW::u32be(frame, xing + 4);
        out.frames = (flags & 1) ? BW::u32be(frame, xing + 8) : 0;
        out.bytes = (flags & 2) ? BW::u32be(frame, xing + 8 + ((flags & 1) ? 4 : 0)) : 0;
        out.constant = BW::startsWith(frame, xing, "Info");
    } else if (BW::startsWith(frame, 36, "VBRI")) {
        out.bytes = BW::u32be(frame, 36 + 10);
        out.frames = BW::u32be(frame, 36 + 14);
    }
    return out;
}

// What walking the frames counts.
struct Walk {
    uint64_t samples = 0;
    uint64_t bytes = 0;
    int kbps = -1;  // the one rate every frame had; 0 when they differ
};

// Sums the samples and bytes of the frames from `start` to the end of the
// file, hopping from header to header; bytes that are no frame of the same
// stream (a trailing tag, damage) are stepped over one at a time.
Walk walkFrames(const ReadOnlyFile& file, uint64_t start, uint64_t size, const FrameHeader& first) {
    Walk walk;
    uint64_t pos = start;  // the next byte to look at
    while (pos + 4 <= size) {
        const auto piece = file.read(pos, kWalkPiece);
        if (!piece || piece->size() < 4) break;
        const std::string_view bytes = *piece;
        uint64_t i = 0;
        while (i + 4 <= bytes.size()) {
            const auto h = parseHeader(at(bytes, i));
            if (h && sameStream(*h, first)) {
                if (pos + i + h->length > size) return walk;  // a frame cut off at the end
                walk.samples += uint64_t(h->samples);
                walk.bytes += h->length;
                walk.kbps = walk.kbps < 0 || walk.kbps == h->kbps ? h->kbps : 0;
                i += h->length;
            } else {
                ++i;
            }
        }
        // Past the last header looked at: within the piece's last three bytes,
        // or behind it where a frame reached beyond it.
        pos += i;
    }
    return walk;
}

int averageKbps(uint64_t bytes, double seconds) {
    return seconds > 0 && bytes > 0 ? int(double(bytes) * 8 / seconds / 1000 + 0.5) : 0;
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
    h.kbps = kbps;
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
        std::optional<FrameHeader> n;
        if (!endsFile) {
            if (next + 4 > bytes.size()) continue;
            n = parseHeader(at(bytes, next));
            if (!n || !sameStream(*n, *h)) continue;
        }
        Info info;
        info.sampleRate = h->sampleRate;
        info.channels = h->channels;
        const LengthHeader header = lengthHeader(BW::slice(bytes, i, h->length), *h);
        if (header.frames > 0) {
            info.duration = double(uint64_t(header.frames) * uint64_t(h->samples)) / double(h->sampleRate);
            // An Info frame may be coded at a higher rate to hold its header: the
            // rate of a constant stream is that of the first audio frame after it.
            info.bitrate = header.constant ? (n ? n->kbps : h->kbps) : averageKbps(header.bytes, info.duration);
        } else {
            const Walk walk = walkFrames(file, audioStart + i, size, *h);
            info.duration = double(walk.samples) / double(h->sampleRate);
            info.bitrate = walk.kbps > 0 ? walk.kbps : averageKbps(walk.bytes, info.duration);
        }
        return info;
    }
    return std::nullopt;
}

}  // namespace quavel::MpegAudioInfo
