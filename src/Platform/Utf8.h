#pragma once
// UTF-8 well-formedness.

#include <string_view>

namespace quavel {

// True when text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace quavel
