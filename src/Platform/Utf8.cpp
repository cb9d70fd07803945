/*
 * Checks, repairs, steps through and writes UTF-8 with ICU's macros. Decoding moves the index past
 * what it read and gives a negative value for an ill-formed sequence, and the functions that read
 * rely on both.
 */
#include "Platform/Utf8.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace quavel {

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    // Enough for well-formed text; a repaired one can grow, as a single bad byte becomes the three
    // bytes of U+FFFD.
    out.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(size_t(start), size_t(i - start)));
    }
    return out;
}

// The index makes a round trip through int32_t because U8_NEXT advances a signed index of its own.
int32_t nextCodePoint(std::string_view text, size_t& i) {
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<size_t>(index);
    return c;
}

void appendUtf8(std::string& out, int32_t c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    // For a surrogate or a value out of range the macro sets error and writes nothing, so out
    // stays as it was.
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

}  // namespace quavel
