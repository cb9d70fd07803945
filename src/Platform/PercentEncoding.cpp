/*
 * Converts between raw bytes and their percent-encoded form, one byte at a time and without regard
 * to character sets.
 */
#include "Platform/PercentEncoding.h"

namespace quavel {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncode(std::string_view text, std::string_view alsoKeep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // NUL is escaped even if alsoKeep lists it.
        if (unreserved(c) || (c != 0 && alsoKeep.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            // The high half comes first: "/" is 0x2F, giving digits 2 and 15, so "%2F".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text, so a trailing "%4" is copied. "%41" gives 4 * 16 +
        // 1 = 65, "A". Output is not decoded again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace quavel
