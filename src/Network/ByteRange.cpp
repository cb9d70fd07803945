/*
 * Turns a Range header into inclusive byte offsets within a file, falling back to the whole file.
 */
#include "Network/ByteRange.h"

#include <algorithm>

#include "Platform/DecimalInteger.h"

namespace quavel {

ByteRange ByteRange::parse(std::optional<std::string_view> header, int64_t size) {
    ByteRange r{0, size - 1, false, false};
    if (!header || !header->starts_with("bytes=")) return r;
    const std::string_view spec = header->substr(6);
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find('-', dash + 1) != std::string_view::npos) return r;
    r.partial = true;
    const auto a = parseDecimalInteger(spec.substr(0, dash));
    const auto b = parseDecimalInteger(spec.substr(dash + 1));
    if (a && *a >= 0) {
        r.first = *a;
        if (b && *b >= 0) r.last = std::min(*b, size - 1);
    } else if (b && *b >= 0) {
        // Without a first number, the last one counts back from the end: "bytes=-500" on 1000
        // bytes gives 500 to 999; a count above the size starts at 0.
        r.first = std::max(size - *b, int64_t(0));
    }
    r.unsatisfiable = r.first > r.last;
    return r;
}

}  // namespace quavel
