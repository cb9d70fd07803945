// FLAC metadata blocks and Ogg Vorbis/Opus headers, read from the bytes of a
// bounded window at the start of the file.

#include <cstdio>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "Library/ByteWindow.h"
#include "Library/ID3.h"
#include "Library/MetadataReader.h"
#include "Library/ReaderMath.h"
#include "Library/RegularFile.h"

namespace quavel::MetadataReader {

namespace BW = ByteWindow;

void parseVorbisComments(std::string_view body, TagSet& tags) {
    const uint64_t vendor = BW::u32le(body, 0);
    if (!BW::fits(body, 0, vendor + 8)) return;
    const uint32_t count = BW::u32le(body, 4 + vendor);
    uint64_t pos = 8 + vendor;
    for (uint32_t i = 0; i < count; ++i) {
        if (!BW::fits(body, pos, 4)) return;
        const uint64_t length = BW::u32le(body, pos);
        pos += 4;
        if (!BW::fits(body, pos, length)) return;
        const std::string_view comment = body.substr(pos, length);
        pos += length;
        if (!isValidUtf8(comment)) continue;
        const size_t eq = comment.find('=');
        if (eq == std::string_view::npos) continue;
        tags.apply(comment.substr(0, eq), comment.substr(eq + 1));
    }
}

std::optional<std::string> parsePictureBlock(std::string_view body) {
    const uint64_t mime = BW::u32be(body, 4);
    const uint64_t description = BW::u32be(body, 8 + mime);
    const uint64_t lengthAt = 28 + mime + description;
    const uint64_t length = BW::u32be(body, lengthAt);
    if (length == 0 || !BW::fits(body, lengthAt + 4, length)) return std::nullopt;
    return std::string(body.substr(lengthAt + 4, length));
}

void parseFLAC(std::string_view bytes, Track& track, TagSet& tags, bool wantPicture) {
    uint64_t pos = 0;
    if (bytes.size() > 10 && BW::startsWith(bytes, 0, "ID3")) pos = uint64_t(ID3::tagSize(bytes.substr(0, 10))) + 10;
    if (!BW::startsWith(bytes, pos, "fLaC")) return;
    track.codec = "FLAC";
    track.lossless = true;
    pos += 4;
    bool last = false;
    while (!last && BW::fits(bytes, pos, 4)) {
        const uint8_t header = BW::u8(bytes, pos);
        last = (header & 0x80) != 0;
        const uint8_t type = header & 0x7F;
        const uint64_t length = BW::u24be(bytes, pos + 1);
        const uint64_t bodyAt = pos + 4;
        const bool whole = BW::fits(bytes, bodyAt, length);
        if (type == 0 && BW::fits(bytes, pos, 22)) {
            const std::string_view b = bytes.substr(bodyAt);
            const uint32_t rate = uint32_t(BW::u8(b, 10)) << 12 | uint32_t(BW::u8(b, 11)) << 4 | BW::u8(b, 12) >> 4;
            track.sampleRate = rate;
            track.channels = ((BW::u8(b, 12) >> 1) & 0x07) + 1;
            track.bitDepth = ((BW::u8(b, 12) & 0x01) << 4 | BW::u8(b, 13) >> 4) + 1;
            const uint64_t samples = uint64_t(BW::u8(b, 13) & 0x0F) << 32 | BW::u32be(b, 14);
            if (rate != 0) track.duration = double(samples) / rate;
            if (track.duration > 0) track.bitrate = sizeBitrate(track.size, track.duration);
        } else if (type == 4 && whole) {
            parseVorbisComments(bytes.substr(bodyAt, length), tags);
        } else if (type == 6) {
            tags.hasPicture = true;
            if (wantPicture && !tags.picture && whole) tags.picture = parsePictureBlock(bytes.substr(bodyAt, length));
        }
        pos = bodyAt + length;
    }
}

void parseOgg(std::string_view bytes, Track& track, TagSet& tags) {
    std::string joined;
    uint64_t pos = 0;
    for (int page = 0; page < 64 && BW::fits(bytes, pos, 27) && BW::startsWith(bytes, pos, "OggS"); ++page) {
        const uint64_t segments = BW::u8(bytes, pos + 26);
        if (!BW::fits(bytes, pos + 27, segments)) break;
        uint64_t payload = 0;
        for (uint64_t i = 0; i < segments; ++i) payload += BW::u8(bytes, pos + 27 + i);
        const uint64_t payloadAt = pos + 27 + segments;
        if (!BW::fits(bytes, payloadAt, payload)) break;
        joined.append(bytes.substr(payloadAt, payload));
        pos = payloadAt + payload;
    }
    const std::string_view all = joined;
    using namespace std::string_view_literals;
    if (const size_t at = all.find("\x01vorbis"sv); at != std::string_view::npos && BW::fits(all, at, 16)) {
        track.codec = "Vorbis";
        track.lossless = false;
        track.channels = BW::u8(all, at + 11);
        track.sampleRate = BW::u32le(all, at + 12);
        if (const size_t c = all.find("\x03vorbis"sv); c != std::string_view::npos)
            parseVorbisComments(all.substr(c + 7), tags);
        return;
    }
    if (const size_t at = all.find("OpusHead"sv); at != std::string_view::npos && BW::fits(all, at, 16)) {
        track.codec = "Opus";
        track.lossless = false;
        track.channels = BW::u8(all, at + 9);
        track.sampleRate = 48000;
        if (const size_t c = all.find("OpusTags"sv); c != std::string_view::npos)
            parseVorbisComments(all.substr(c + 8), tags);
    }
}

double vorbisDuration(const std::string& path) {
    auto file = RegularFile::open(path);
    if (!file) return 0;
    FILE* stream = ::fdopen(file->fd(), "rb");
    if (!stream) return 0;
    file->release();  // the stream owns the descriptor now
    int error = 0;
    // The decoder does not own the stream: it would close it on a failed open too.
    stb_vorbis* vorbis = stb_vorbis_open_file(stream, 0, &error, nullptr);
    unsigned samples = 0, rate = 0;
    if (vorbis) {
        rate = stb_vorbis_get_info(vorbis).sample_rate;
        samples = stb_vorbis_stream_length_in_samples(vorbis);
        // All ones means the last page was not found (a cut file): unknown.
        if (samples == 0xFFFFFFFFu) samples = 0;
        stb_vorbis_close(vorbis);
    }
    std::fclose(stream);
    return rate != 0 ? double(samples) / rate : 0;
}

}  // namespace quavel::MetadataReader
