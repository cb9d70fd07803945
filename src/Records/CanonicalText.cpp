#include "Records/CanonicalText.h"

#include <unicode/utf8.h>

#include <functional>

#include "Platform/Text.h"

namespace quavel::canonical {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool isUtf8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::string form(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    // Bytes that are not UTF-8 (possible in Linux paths) stay as they are, so
    // two different invalid names never become equal through U+FFFD.
    if (!isUtf8(text)) return std::string(text);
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
