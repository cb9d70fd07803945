/*
 * Reads the sign first, then gathers the digits as an unsigned magnitude checked against the limit
 * for that sign.
 */
#include "Platform/DecimalInteger.h"

#include <limits>

namespace quavel {

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before multiplying, so the value cannot pass the limit: with 9223372036854775807,
        // the value 922337203685477580 accepts a 7 but not an 8.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // -2^63 has no positive counterpart; unsigned negation gives its bits.
    return negative ? int64_t(~value + 1) : int64_t(value);
}

}  // namespace quavel
