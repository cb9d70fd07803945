#pragma once
// Big-endian unsigned integers from a byte array; 0 when the value would run
// past the end. Shared by the DSDIFF header reader and the tag reader.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel::BEReader {

uint16_t u16(const std::vector<uint8_t>& bytes, size_t index);
uint32_t u32(const std::vector<uint8_t>& bytes, size_t index);
uint64_t u64(const std::vector<uint8_t>& bytes, size_t index);

}  // namespace quavel::BEReader
