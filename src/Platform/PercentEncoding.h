#pragma once
// Percent-encoding of URL parts (upper-case hex escapes).

#include <string>
#include <string_view>

namespace quavel {

// Escapes every byte but the unreserved characters (ASCII letters and digits,
// "-", ".", "_", "~") and those listed in `alsoKeep`.
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});

// Replaces each "%XY" escape by its byte; anything else, a malformed escape
// included, is copied as it is. The result may be any bytes.
std::string percentDecode(std::string_view text);

}  // namespace quavel
