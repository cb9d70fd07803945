/*
 * Trims by decoding whole code points, forward from the start and then backward from the end,
 * until one fails the caller's test. The result is a view into the given text, so it is valid only
 * as long as that text's bytes are.
 */
#include "Platform/Trim.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quavel::Trim {
namespace {

template <class Pred>
std::string_view trim(std::string_view text, Pred isBlank) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A malformed sequence decodes to a negative value and ends the trimming, so broken bytes
        // are kept.
        if (c < 0 || !isBlank(c)) break;
        begin = next;
    }
    int32_t end = length;
    // With all-blank text begin is already at length, so this loop does not run and the view is
    // empty.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !isBlank(c)) break;
        end = prev;
    }
    return text.substr(size_t(begin), size_t(end - begin));
}

}  // namespace

std::string_view whitespaceAndNewlines(std::string_view text) {
    return trim(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string_view spaces(std::string_view text) {
    return trim(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string_view anyOf(std::string_view text, std::u32string_view set) {
    return trim(text, [set](UChar32 c) { return set.find(char32_t(c)) != std::u32string_view::npos; });
}

}  // namespace quavel::Trim
