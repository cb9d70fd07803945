#include "Records/CanonicalText.h"

#include <functional>

#include "Platform/Text.h"
#include "Platform/Utf8.h"

namespace quavel::canonical {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string form(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    // Bytes that are not UTF-8 (possible in Linux paths) stay as they are, so
    // two different invalid names never become equal through U+FFFD.
    if (!isValidUtf8(text)) return std::string(text);
    return Text::nfc(text);
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return form(a) == form(b);
}

bool less(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order.
    if (isAscii(a) && isAscii(b)) return a < b;
    return form(a) < form(b);
}

size_t hash(std::string_view text) { return std::hash<std::string>{}(form(text)); }

}  // namespace quavel::canonical
