#pragma once
// Unicode character properties over ICU, by code point, and the boundaries
// of user-perceived characters in UTF-8 text. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quavel::Unicode {

// General categories: L*, N*, M*, and Zs.
bool isLetter(int32_t c);
bool isNumber(int32_t c);
bool isMark(int32_t c);
bool isSpaceSeparator(int32_t c);
// The White_Space property (tabs, line ends and every space separator).
bool isWhiteSpace(int32_t c);
// Any numeric value at all: digits of every script, fractions, numerals.
bool hasNumericValue(int32_t c);
// A combining mark or joiner that makes the character before it part of a
// larger user-perceived character (grapheme break classes Extend, ZWJ and
// SpacingMark).
bool joinsPrevious(int32_t c);

// Byte offsets of the user-perceived character boundaries after the first
// character, the end of text included. Throws IcuError.
std::vector<size_t> characterEnds(const std::string& text);

}  // namespace quavel::Unicode
