#include "Library/FlacComments.h"

#include <cstdint>

#include "Library/ID3.h"
#include "Library/MetadataReader.h"
#include "Platform/Utf8.h"

namespace quavel::FlacComments {
namespace {

constexpr int kMaxBlocks = 1000;

uint32_t le32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string exactly(const std::string& path, uint64_t offset, uint64_t count, const char* what) {
    auto bytes = MetadataReader::readRange(path, offset, count);
    if (!bytes) throw FlacCommentsError("FLAC: cannot read " + path);
    if (bytes->size() != count) throw FlacCommentsError(std::string("FLAC: ") + what + " cut short");
    return std::move(*bytes);
}

}  // namespace

std::vector<std::string> entries(std::string_view body) {
    const auto need = [&](size_t at, size_t n) {
        if (at > body.size() || n > body.size() - at) throw FlacCommentsError("FLAC: comment block cut short");
    };
    need(0, 4);
    size_t pos = 4 + size_t(le32(body, 0));
    need(pos, 4);
    const uint32_t count = le32(body, pos);
    pos += 4;
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        need(pos, 4);
        const size_t length = le32(body, pos);
        pos += 4;
        need(pos, length);
        const std::string_view entry = body.substr(pos, length);
        pos += length;
        if (isValidUtf8(entry)) out.emplace_back(entry);
    }
    return out;
}

std::vector<std::string> read(const std::string& path) {
    uint64_t offset = 0;
    const auto head = MetadataReader::readRange(path, 0, 10);
    if (!head) throw FlacCommentsError("FLAC: cannot read " + path);
    if (head->size() == 10 && head->compare(0, 3, "ID3") == 0)
        offset = 10 + uint64_t(ID3::tagSize(*head)) + ((uint8_t((*head)[5]) & 0x10) ? 10 : 0);
    if (exactly(path, offset, 4, "marker") != "fLaC") throw FlacCommentsError("FLAC: not a FLAC file: " + path);
    uint64_t pos = offset + 4;
    for (int block = 0; block < kMaxBlocks; ++block) {
        const std::string header = exactly(path, pos, 4, "block header");
        const auto type = uint8_t(header[0]) & 0x7f;
        const uint64_t length = uint64_t(uint8_t(header[1])) << 16 | uint64_t(uint8_t(header[2])) << 8 | uint8_t(header[3]);
        if (type == 127) throw FlacCommentsError("FLAC: invalid metadata block");
        if (type == 4) return entries(exactly(path, pos + 4, length, "comment block"));
        if (uint8_t(header[0]) & 0x80) return {};
        pos += 4 + length;
    }
    throw FlacCommentsError("FLAC: too many metadata blocks");
}

}  // namespace quavel::FlacComments
