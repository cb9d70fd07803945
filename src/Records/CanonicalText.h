#pragma once
// Texts that are equal under Unicode canonical equivalence (a precomposed
// accent and a base letter with a combining accent) compare and hash alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace quavel::canonical {

// The NFC form; ASCII comes back unchanged without any work.
std::string form(std::string_view text);
bool equal(std::string_view a, std::string_view b);
// Code-point order of the canonical forms (no locale, case-sensitive).
bool less(std::string_view a, std::string_view b);
size_t hash(std::string_view text);

// Mixes v into the running hash h.
inline void combine(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

}  // namespace quavel::canonical
