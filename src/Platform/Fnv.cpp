/*
 * Prints the 64-bit FNV-1a hash of some bytes as hex text; 17 chars hold 16 digits and the
 * terminator.
 */
#include "Platform/Fnv.h"

#include <cinttypes>
#include <cstdio>

namespace quavel {

std::string fnv1a64Hex(std::string_view bytes) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%" PRIx64, fnv1a64(bytes));
    return buf;
}

std::string fnv1a64HexUpper(std::string_view bytes) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%" PRIX64, fnv1a64(bytes));
    return buf;
}

}  // namespace quavel
