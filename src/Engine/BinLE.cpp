/*
 * Assembles little-endian integers byte by byte, so neither host byte order nor alignment matters.
 */
#include "Engine/BinLE.h"

namespace quavel::BinLE {

namespace {
uint64_t read(const std::vector<uint8_t>& bytes, size_t index, size_t width) {
    // Testing index first keeps the subtraction from wrapping, as index + width could.
    if (index > bytes.size() || bytes.size() - index < width) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t(bytes[index + i]) << (8 * i);
    return v;
}
}  // namespace

uint32_t u32(const std::vector<uint8_t>& bytes, size_t index) { return uint32_t(read(bytes, index, 4)); }
uint64_t u64(const std::vector<uint8_t>& bytes, size_t index) { return read(bytes, index, 8); }

}  // namespace quavel::BinLE
