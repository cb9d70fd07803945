#pragma once
// Bounds-checked reads of integers and slices from a window of bytes. Offsets
// and lengths are 64-bit and every check is written so that it cannot
// overflow: a length field read from a file may hold any value. A value that
// would run past the end reads as 0.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quavel::ByteReader {

inline std::string_view view(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// True when [offset, offset + length) lies inside bytes.
inline bool fits(std::string_view bytes, uint64_t offset, uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

inline uint8_t u8(std::string_view bytes, uint64_t offset) {
    return offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
}

// `width` bytes, most significant first; 0 when fewer remain.
inline uint64_t bigEndian(std::string_view bytes, uint64_t offset, unsigned width) {
    if (!fits(bytes, offset, width)) return 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = v << 8 | u8(bytes, offset + i);
    return v;
}

// `width` bytes, least significant first; 0 when fewer remain.
inline uint64_t littleEndian(std::string_view bytes, uint64_t offset, unsigned width) {
    if (!fits(bytes, offset, width)) return 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint64_t(u8(bytes, offset + i)) << (8 * i);
    return v;
}

inline uint16_t u16be(std::string_view b, uint64_t offset) { return uint16_t(bigEndian(b, offset, 2)); }
inline uint32_t u24be(std::string_view b, uint64_t offset) { return uint32_t(bigEndian(b, offset, 3)); }
inline uint32_t u32be(std::string_view b, uint64_t offset) { return uint32_t(bigEndian(b, offset, 4)); }
inline uint64_t u64be(std::string_view b, uint64_t offset) { return bigEndian(b, offset, 8); }
inline uint32_t u32le(std::string_view b, uint64_t offset) { return uint32_t(littleEndian(b, offset, 4)); }
inline uint64_t u64le(std::string_view b, uint64_t offset) { return littleEndian(b, offset, 8); }

inline uint16_t u16be(const std::vector<uint8_t>& b, uint64_t offset) { return u16be(view(b), offset); }
inline uint32_t u32be(const std::vector<uint8_t>& b, uint64_t offset) { return u32be(view(b), offset); }
inline uint64_t u64be(const std::vector<uint8_t>& b, uint64_t offset) { return u64be(view(b), offset); }
inline uint32_t u32le(const std::vector<uint8_t>& b, uint64_t offset) { return u32le(view(b), offset); }
inline uint64_t u64le(const std::vector<uint8_t>& b, uint64_t offset) { return u64le(view(b), offset); }

// Four bytes of 7 bits each, most significant first (ID3v2 "synchsafe").
inline uint32_t synchsafe(std::string_view bytes, uint64_t offset) {
    if (!fits(bytes, offset, 4)) return 0;
    return uint32_t(u8(bytes, offset) & 0x7F) << 21 | uint32_t(u8(bytes, offset + 1) & 0x7F) << 14 |
           uint32_t(u8(bytes, offset + 2) & 0x7F) << 7 | uint32_t(u8(bytes, offset + 3) & 0x7F);
}

inline bool startsWith(std::string_view bytes, uint64_t offset, std::string_view marker) {
    return fits(bytes, offset, marker.size()) && bytes.substr(offset, marker.size()) == marker;
}

// The slice [offset, offset + length), clipped to the window.
inline std::string_view slice(std::string_view bytes, uint64_t offset, uint64_t length) {
    if (offset >= bytes.size()) return {};
    return bytes.substr(offset, length < bytes.size() - offset ? length : bytes.size() - offset);
}

}  // namespace quavel::ByteReader
