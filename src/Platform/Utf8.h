#pragma once
// UTF-8 well-formedness and stepping, and the UTF-16 surrogate arithmetic.

#include <cstdint>
#include <string>
#include <string_view>

namespace quavel {

// True when text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text with U+FFFD in place of each byte sequence that is not UTF-8.
std::string repairedUtf8(std::string_view text);

// The code point that starts at byte i, with i moved past it; a negative
// value for a sequence that is not UTF-8, i then past its longest ill-formed
// part (so a loop resynchronises as ICU does). i < text.size().
int32_t nextCodePoint(std::string_view text, size_t& i);
// Appends c in UTF-8; nothing for a value that is no Unicode scalar value
// (a surrogate, a negative value, or above U+10FFFF).
void appendUtf8(std::string& out, int32_t c);

namespace Utf16 {
constexpr bool isLead(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
constexpr bool isTrail(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
// The code point of a lead and a trail surrogate.
constexpr int32_t supplementary(char16_t lead, char16_t trail) {
    return (int32_t(lead) << 10) + int32_t(trail) - ((0xD800 << 10) + 0xDC00 - 0x10000);
}
}  // namespace Utf16

}  // namespace quavel
