#pragma once
// FNV-1a, 64 bits. Its hex forms have no leading zeros (as %llx / %llX print).

#include <cstdint>
#include <string>
#include <string_view>

namespace quavel {

constexpr uint64_t fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= uint64_t(static_cast<unsigned char>(c));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string fnv1a64Hex(std::string_view bytes);       // lower case
std::string fnv1a64HexUpper(std::string_view bytes);  // upper case

}  // namespace quavel
