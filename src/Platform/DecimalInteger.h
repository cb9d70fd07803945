#pragma once
// Decimal integers as the HTTP headers and the API's arguments write them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavel {

// An optional "+" or "-" and one or more ASCII digits, nothing else, within
// the signed 64-bit range; nullopt for any other text.
std::optional<int64_t> parseDecimalInteger(std::string_view text);

}  // namespace quavel
