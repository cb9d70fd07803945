#pragma once
// The two kinds of trimming the stores need, on UTF-8 text.

#include <string>
#include <string_view>

namespace quavel::Trim {

// Removes Unicode white space, line breaks included, from both ends.
std::string_view whitespaceAndNewlines(std::string_view text);

// Removes the tab and the Unicode space separators (not line breaks) from both ends.
std::string_view spaces(std::string_view text);

// Removes every code point of `set` from both ends.
std::string_view anyOf(std::string_view text, std::u32string_view set);

}  // namespace quavel::Trim
