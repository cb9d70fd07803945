/*
 * Starts from the whole file and narrows it only when the header has the one accepted form.
 */
#include "Remote/ByteRange.h"

#include <algorithm>

#include "Platform/DecimalInteger.h"

namespace quavel {

std::optional<ByteRange> ByteRange::of(std::optional<std::string_view> header, int64_t size) {
    // An empty file begins as 0 to -1, so it gives nullopt even without a header.
    ByteRange r{0, size - 1, false};
    if (header && header->starts_with("bytes=")) {
        const std::string_view ranges = header->substr(6);
        const size_t dash = ranges.find('-');
        // Exactly two pieces: one dash and no other.
        if (dash != std::string_view::npos && ranges.find('-', dash + 1) == std::string_view::npos) {
            const std::optional<int64_t> first = parseDecimalInteger(ranges.substr(0, dash));
            const std::optional<int64_t> second = parseDecimalInteger(ranges.substr(dash + 1));
            if (first) {
                r.start = *first;
                if (second) r.end = std::min(*second, size - 1);
            } else if (second) {
                // With 1000 bytes, "-300" starts at 700 and "-5000" at 0; "-0" starts at 1000,
                // past the last byte 999, and is refused below.
                r.start = std::max<int64_t>(*second >= size ? 0 : size - *second, 0);
            }
        }
    }
    if (r.end < r.start) return std::nullopt;
    r.partial = r.start > 0 || r.end < size - 1;
    return r;
}

}  // namespace quavel
