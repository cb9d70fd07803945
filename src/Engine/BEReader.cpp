/*
 * Decodes big-endian unsigned integers at a byte offset, all widths through one bounds-checked
 * loop.
 */
#include "Engine/BEReader.h"

namespace quavel::BEReader {

namespace {
uint64_t read(const std::vector<uint8_t>& bytes, size_t index, size_t width) {
    // Subtracting after the first test cannot wrap, as index + width could; a read past the end
    // gives 0, like stored zeros.
    if (index > bytes.size() || bytes.size() - index < width) return 0;
    uint64_t v = 0;
    // Bytes 01 02 give 1 << 8 | 2 = 258.
    for (size_t i = 0; i < width; ++i) v = v << 8 | bytes[index + i];
    return v;
}
}  // namespace

uint16_t u16(const std::vector<uint8_t>& bytes, size_t index) { return uint16_t(read(bytes, index, 2)); }
uint32_t u32(const std::vector<uint8_t>& bytes, size_t index) { return uint32_t(read(bytes, index, 4)); }
uint64_t u64(const std::vector<uint8_t>& bytes, size_t index) { return read(bytes, index, 8); }

}  // namespace quavel::BEReader
