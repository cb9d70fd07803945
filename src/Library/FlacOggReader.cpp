// FLAC metadata blocks and Ogg Vorbis/Opus headers, read from a bounded
// window at the start of the file, and the Vorbis length from the last page.

#include <sys/stat.h>

#include <array>

#include "Platform/ByteReader.h"
#include "Library/FileWindow.h"
#include "Library/ID3.h"
#include "Library/MetadataReader.h"
#include "Library/ReaderMath.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel::MetadataReader {

namespace BW = ByteReader;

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

namespace {

// The largest block body held in memory when no picture is wanted.
constexpr uint64_t kFlacBodyLimit = 1024 * 1024;

void applyStreamInfo(std::string_view b, Track& track) {
    const uint32_t rate = uint32_t(BW::u8(b, 10)) << 12 | uint32_t(BW::u8(b, 11)) << 4 | BW::u8(b, 12) >> 4;
    track.sampleRate = rate;
    track.channels = ((BW::u8(b, 12) >> 1) & 0x07) + 1;
    track.bitDepth = ((BW::u8(b, 12) & 0x01) << 4 | BW::u8(b, 13) >> 4) + 1;
    const uint64_t samples = uint64_t(BW::u8(b, 13) & 0x0F) << 32 | BW::u32be(b, 14);
    if (rate != 0) track.duration = double(samples) / rate;
    if (track.duration > 0) track.bitrate = sizeBitrate(track.size, track.duration);
}

}  // namespace

void parseFLAC(FileWindow& window, Track& track, TagSet& tags, bool wantPicture) {
    uint64_t pos = 0;
    const std::string_view head = window.bytes(0, 10);
    if (head.size() == 10 && window.size() > 10 && BW::startsWith(head, 0, "ID3"))
        pos = uint64_t(ID3::tagSize(head)) + 10;
    if (window.bytes(pos, 4) != "fLaC") return;
    track.codec = "FLAC";
    track.lossless = true;
    pos += 4;
    // The walk reads each block header and steps over the bodies it does not
    // need by their length, so the comments are found behind a cover of any
    // size inside the window. A body is read only when it lies whole inside
    // the window and, unless the picture is wanted, within kFlacBodyLimit.
    const uint64_t bodyLimit = wantPicture ? window.size() : kFlacBodyLimit;
    bool last = false;
    bool streamInfo = false;
    while (!last) {
        const std::string_view header = window.bytes(pos, 4);
        if (header.size() < 4) return;
        last = (BW::u8(header, 0) & 0x80) != 0;
        const uint8_t type = BW::u8(header, 0) & 0x7F;
        const uint64_t length = BW::u24be(header, 1);
        const uint64_t bodyAt = pos + 4;
        // Type 127 is invalid and stream information comes once: either means
        // a damaged length led the walk into audio or zeros.
        if (type == 127 || (type == 0 && streamInfo)) return;
        const bool whole = bodyAt <= window.size() && length <= window.size() - bodyAt;
        const bool held = whole && length <= bodyLimit;
        if (type == 0) {
            streamInfo = true;
            const std::string_view body = window.bytes(bodyAt, 18);
            if (body.size() == 18) applyStreamInfo(body, track);
        } else if (type == 4 && held) {
            parseVorbisComments(window.bytes(bodyAt, length), tags);
        } else if (type == 6) {
            tags.hasPicture = true;
            if (wantPicture && !tags.picture && held) tags.picture = parsePictureBlock(window.bytes(bodyAt, length));
        }
        pos = bodyAt + length;
    }
}

void parseFLAC(std::string_view bytes, Track& track, TagSet& tags, bool wantPicture) {
    FileWindow window(bytes);
    parseFLAC(window, track, tags, wantPicture);
}

void parseOgg(FileWindow& window, Track& track, TagSet& tags) {
    std::string joined;
    uint64_t pos = 0;
    bool commentsComplete = false;
    // Pages are read header by header; the walk ends once a comment header
    // has arrived whole (its packet ends on a page), not at the window's end.
    for (int page = 0; page < 64 && !commentsComplete; ++page) {
        const std::string_view header = window.bytes(pos, 27);
        if (header.size() < 27 || !BW::startsWith(header, 0, "OggS")) break;
        const uint64_t segments = BW::u8(header, 26);
        const std::string_view lacing = window.bytes(pos + 27, segments);
        if (lacing.size() < segments) break;
        uint64_t payload = 0;
        for (uint64_t i = 0; i < segments; ++i) payload += BW::u8(lacing, i);
        const bool packetEnds = segments > 0 && BW::u8(lacing, segments - 1) < 255;
        const uint64_t payloadAt = pos + 27 + segments;
        const std::string_view body = window.bytes(payloadAt, payload);
        if (body.size() < payload) break;
        joined.append(body);
        pos = payloadAt + payload;
        using namespace std::string_view_literals;
        if (packetEnds && (joined.find("\x03vorbis"sv) != std::string::npos || joined.find("OpusTags"sv) != std::string::npos))
            commentsComplete = true;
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

void parseOgg(std::string_view bytes, Track& track, TagSet& tags) {
    FileWindow window(bytes);
    parseOgg(window, track, tags);
}

namespace {

// The CRC-32 of Ogg pages: polynomial 0x04C11DB7, not reflected, no final xor.
uint32_t oggCrc(std::string_view page) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const uint8_t byte = (i >= 22 && i < 26) ? 0 : uint8_t(page[i]);  // the stored CRC counts as zeros
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

uint64_t u64le(std::string_view bytes, uint64_t offset) {
    return uint64_t(BW::u32le(bytes, offset)) | uint64_t(BW::u32le(bytes, offset + 4)) << 32;
}

// The granule position of the last whole page of the stream in the tail:
// the page must fit, pass its CRC and belong to the first page's stream.
std::optional<uint64_t> lastGranule(std::string_view tail, uint32_t serial) {
    using namespace std::string_view_literals;
    for (size_t at = tail.rfind("OggS"sv); at != std::string_view::npos; at = at ? tail.rfind("OggS"sv, at - 1) : std::string_view::npos) {
        if (!BW::fits(tail, at, 27) || BW::u8(tail, at + 4) != 0) continue;
        const uint64_t segments = BW::u8(tail, at + 26);
        if (!BW::fits(tail, at + 27, segments)) continue;
        uint64_t length = 27 + segments;
        for (uint64_t i = 0; i < segments; ++i) length += BW::u8(tail, at + 27 + i);
        if (!BW::fits(tail, at, length)) continue;
        const std::string_view page = tail.substr(at, length);
        if (BW::u32le(page, 14) != serial || oggCrc(page) != BW::u32le(page, 22)) continue;
        const uint64_t granule = u64le(page, 6);
        if (granule == ~uint64_t(0)) continue;  // no packet ends on this page
        return granule;
    }
    return std::nullopt;
}

}  // namespace

double vorbisDuration(const ReadOnlyFile& file, uint32_t serial, uint32_t sampleRate) {
    if (sampleRate == 0) return 0;
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || st.st_size <= 0) return 0;
    const uint64_t size = uint64_t(st.st_size);
    // The last page is usually a few KiB; a page is never longer than 65,307 bytes.
    for (const uint64_t span : {uint64_t(16 * 1024), uint64_t(2 * 65307)}) {
        const uint64_t from = size > span ? size - span : 0;
        const auto tail = file.read(from, size - from);
        if (!tail) return 0;
        if (const auto granule = lastGranule(*tail, serial)) return double(*granule) / sampleRate;
        if (from == 0) break;
    }
    return 0;  // a cut file whose last page cannot be found: unknown
}

}  // namespace quavel::MetadataReader
