/*
 * Turns UTF-8 text into an ICU sort key by way of UTF-16 and the locale's collator.
 */
#include "Platform/SortKey.h"

#include <unicode/unistr.h>

#include "Platform/IcuCollator.h"

namespace quavel::SortKey {

std::string standard(std::string_view text, const std::string& locale) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::Collator& c = IcuCollator::get(locale, icu::Collator::SECONDARY, true);
    // A first guess, 28 bytes for 10 UTF-16 units. When it is too small, getSortKey() returns the
    // size needed and the second call fills the enlarged buffer.
    std::string key(size_t(u.length()) * 2 + 8, '\0');
    int32_t n = c.getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (n > int32_t(key.size())) {
        key.resize(size_t(n));
        n = c.getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // The key ends in a zero byte that is not needed for comparing.
    key.resize(n > 0 ? size_t(n - 1) : 0);
    return key;
}

}  // namespace quavel::SortKey
