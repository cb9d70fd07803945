#pragma once
// Bounds-checked reads from a window of file bytes. Offsets and lengths are
// 64-bit and every check is written so that it cannot overflow: a length
// field read from a file may hold any value.

#include <cstdint>
#include <string_view>

namespace quavel::ByteWindow {

// True when [offset, offset + length) lies inside bytes.
inline bool fits(std::string_view bytes, uint64_t offset, uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

inline uint8_t u8(std::string_view bytes, uint64_t offset) {
    return offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
}

// 32-bit little-/big-endian values; 0 when fewer than 4 bytes remain.
inline uint32_t u32le(std::string_view bytes, uint64_t offset) {
    if (!fits(bytes, offset, 4)) return 0;
    return uint32_t(u8(bytes, offset)) | uint32_t(u8(bytes, offset + 1)) << 8 |
           uint32_t(u8(bytes, offset + 2)) << 16 | uint32_t(u8(bytes, offset + 3)) << 24;
}
inline uint32_t u32be(std::string_view bytes, uint64_t offset) {
    if (!fits(bytes, offset, 4)) return 0;
    return uint32_t(u8(bytes, offset)) << 24 | uint32_t(u8(bytes, offset + 1)) << 16 |
           uint32_t(u8(bytes, offset + 2)) << 8 | uint32_t(u8(bytes, offset + 3));
}
inline uint32_t u24be(std::string_view bytes, uint64_t offset) {
    if (!fits(bytes, offset, 3)) return 0;
    return uint32_t(u8(bytes, offset)) << 16 | uint32_t(u8(bytes, offset + 1)) << 8 | uint32_t(u8(bytes, offset + 2));
}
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

}  // namespace quavel::ByteWindow
