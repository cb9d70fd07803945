#pragma once
// UTF-8 well-formedness.

#include <string>
#include <string_view>

namespace quavel {

// True when text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text with U+FFFD in place of each byte sequence that is not UTF-8.
std::string repairedUtf8(std::string_view text);

}  // namespace quavel
