#include "Library/DsdRoute.h"

#include <algorithm>
#include <optional>

#include "Library/ByteWindow.h"
#include "Library/ID3.h"
#include "Library/MetadataReader.h"
#include "Library/ReaderMath.h"
#include "Library/RegularFile.h"

namespace quavel::MetadataReader {

namespace {

namespace BW = ByteWindow;

constexpr uint64_t kTagLimit = 16 * 1024 * 1024;

// What the tag reader needs of a DSF or DSDIFF header.
struct DsdHeader {
    uint64_t dsdRate = 0;
    int channels = 0;
    uint64_t bytesPerChannel = 0;
    std::optional<uint64_t> id3Offset;
    uint64_t id3Size = 0;
    std::optional<std::string> title;
    std::optional<std::string> artist;
};

uint64_t u64le(std::string_view b, uint64_t at) {
    return BW::fits(b, at, 8) ? uint64_t(BW::u32le(b, at)) | uint64_t(BW::u32le(b, at + 4)) << 32 : 0;
}
uint64_t u64be(std::string_view b, uint64_t at) {
    return BW::fits(b, at, 8) ? uint64_t(BW::u32be(b, at)) << 32 | uint64_t(BW::u32be(b, at + 4)) : 0;
}
uint16_t u16be(std::string_view b, uint64_t at) {
    return BW::fits(b, at, 2) ? uint16_t(BW::u8(b, at) << 8 | BW::u8(b, at + 1)) : 0;
}

std::optional<DsdHeader> parseDsf(const RegularFile& file, uint64_t fileSize) {
    const auto head = file.read(0, 92);
    if (!head || head->size() < 92 || !BW::startsWith(*head, 0, "DSD ") || !BW::startsWith(*head, 28, "fmt "))
        return std::nullopt;
    const std::string_view h = *head;
    const uint64_t fmtSize = u64le(h, 32);
    if (BW::u32le(h, 44) != 0) return std::nullopt;  // only raw DSD
    DsdHeader d;
    d.channels = static_cast<int>(BW::u32le(h, 52));
    d.dsdRate = BW::u32le(h, 56);
    if (d.channels <= 0 || d.dsdRate == 0 || fmtSize > fileSize) return std::nullopt;
    const auto data = file.read(28 + fmtSize, 12);
    if (!data || data->size() < 12 || !BW::startsWith(*data, 0, "data")) return std::nullopt;
    const uint64_t dataSize = u64le(*data, 4);
    d.bytesPerChannel = dataSize >= 12 ? (dataSize - 12) / uint64_t(d.channels) : 0;
    const uint64_t pointer = u64le(h, 20);
    if (pointer != 0) {
        d.id3Offset = pointer;
        d.id3Size = fileSize > pointer ? fileSize - pointer : 0;
    }
    return d;
}

// DSDIFF texts: UTF-8 when they decode as such, else ISO-8859-1.
std::string latin1OrUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    return ID3::text(std::string(1, '\0') + std::string(bytes));
}

std::optional<DsdHeader> parseDff(const RegularFile& file, uint64_t fileSize) {
    const auto head = file.read(0, 16);
    if (!head || head->size() < 16 || !BW::startsWith(*head, 0, "FRM8") || !BW::startsWith(*head, 12, "DSD "))
        return std::nullopt;
    DsdHeader d;
    bool sawData = false;
    const uint64_t end = std::min(fileSize, u64be(*head, 4) > fileSize ? fileSize : u64be(*head, 4) + 12);
    for (uint64_t pos = 16; pos < end;) {
        const auto ch = file.read(pos, 12);
        if (!ch || ch->size() < 12) break;
        const std::string id = ch->substr(0, 4);
        const uint64_t size = u64be(*ch, 4);
        const uint64_t body = pos + 12;
        if (size > fileSize) break;
        if (id == "PROP") {
            const auto prop = file.read(body, std::min<uint64_t>(size, 1 << 16));
            if (!prop || !BW::startsWith(*prop, 0, "SND ")) return std::nullopt;
            for (uint64_t p = 4; BW::fits(*prop, p, 12);) {
                const std::string sub = prop->substr(p, 4);
                const uint64_t subSize = u64be(*prop, p + 4);
                const uint64_t at = p + 12;
                if (sub == "FS  ") d.dsdRate = BW::u32be(*prop, at);
                else if (sub == "CHNL") d.channels = u16be(*prop, at);
                else if (sub == "CMPR" && !BW::startsWith(*prop, at, "DSD ")) return std::nullopt;  // DST
                if (subSize > prop->size()) break;
                p = at + subSize + (subSize & 1);
            }
        } else if (id == "DSD ") {
            sawData = true;
            if (d.channels > 0) d.bytesPerChannel = size / uint64_t(d.channels);
        } else if (id == "DST ") {
            return std::nullopt;
        } else if (id == "DIIN") {
            const auto info = file.read(body, std::min<uint64_t>(size, 1 << 16));
            for (uint64_t p = 0; info && BW::fits(*info, p, 12);) {
                const std::string sub = info->substr(p, 4);
                const uint64_t subSize = u64be(*info, p + 4);
                const uint64_t at = p + 12;
                if ((sub == "DITI" || sub == "DIAR") && BW::fits(*info, at, 4)) {
                    const uint64_t count = BW::u32be(*info, at);
                    const std::string text = latin1OrUtf8(BW::slice(*info, at + 4, count));
                    (sub == "DITI" ? d.title : d.artist) = text;
                }
                if (subSize > info->size()) break;
                p = at + subSize + (subSize & 1);
            }
        } else if (id == "ID3 ") {
            d.id3Offset = body;
            d.id3Size = size;
        }
        pos = body + size + (size & 1);
    }
    if (!sawData || d.channels <= 0 || d.dsdRate == 0) return std::nullopt;
    return d;
}

}  // namespace

bool readDsd(const std::string& path, const std::string& codec, Track& track, TagSet& tags, bool wantPicture) {
    const auto file = RegularFile::open(path);
    if (!file) return false;
    const uint64_t fileSize = static_cast<uint64_t>(track.size);
    const auto header = codec == "DSF" ? parseDsf(*file, fileSize) : parseDff(*file, fileSize);
    if (!header) return false;
    track.codec = codec;
    track.isDSD = true;
    track.lossless = true;
    track.sampleRate = static_cast<int64_t>(header->dsdRate);
    track.bitDepth = 1;
    track.channels = header->channels;
    track.duration = double(header->bytesPerChannel) * 8.0 / double(header->dsdRate);
    track.bitrate = static_cast<int64_t>(header->dsdRate * uint64_t(header->channels) / 1000);
    if (header->id3Offset && header->id3Size >= 11) {
        if (const auto tag = file->read(*header->id3Offset, std::min(header->id3Size, kTagLimit)))
            ID3::parse(*tag, tags, wantPicture);
    }
    if (tags.title.empty() && header->title) tags.title = *header->title;
    if (tags.artist.empty() && header->artist) tags.artist = *header->artist;
    return true;
}

}  // namespace quavel::MetadataReader
