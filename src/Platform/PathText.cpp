#include "Platform/PathText.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace quavel::PathText {
namespace {

constexpr UChar32 kFirst = 0xEF80;  // stands for byte 0x80
constexpr UChar32 kLast = 0xEFFF;   // stands for byte 0xFF

bool isEscape(UChar32 c) { return c >= kFirst && c <= kLast; }

void appendEscape(std::string& out, uint8_t byte) {
    const UChar32 c = kFirst + (byte - 0x80);
    // Three bytes: every escape lies in U+0800..U+FFFF.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
}

// Builds a string by calling fn(out, span, c) for each well-formed character
// of text (c its code point) and each ill-formed run of bytes (c < 0).
template <class Fn>
std::string transform(std::string_view text, Fn fn) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(data, i, length, c);
        fn(out, text.substr(size_t(start), size_t(i - start)), c);
    }
    return out;
}

}  // namespace

std::string toText(std::string_view bytes) {
    return transform(bytes, [](std::string& out, std::string_view span, UChar32 c) {
        if (c >= 0 && !isEscape(c)) {
            out.append(span);
            return;
        }
        // Not UTF-8 (U8_NEXT has taken the longest ill-formed prefix, all
        // bytes from 0x80 up), or one of our own escapes spelled literally:
        // every byte is escaped.
        for (const char byte : span) appendEscape(out, static_cast<uint8_t>(byte));
    });
}

std::string fromText(std::string_view text) {
    return transform(text, [](std::string& out, std::string_view span, UChar32 c) {
        if (c >= 0 && isEscape(c)) out += char(0x80 + (c - kFirst));
        else out.append(span);
    });
}

}  // namespace quavel::PathText
