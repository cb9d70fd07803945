#include "Platform/SortKey.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "Platform/IcuError.h"

namespace quavel::SortKey {
namespace {

// A collator is not shared between threads: each thread keeps its own.
icu::Collator& collator(const std::string& locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
    auto& slot = cache[locale];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        // The C locale's POSIX collation orders by code point, capitals first;
        // the root collation ignores case as asked.
        if (std::string_view(where.getName()) == "en_US_POSIX") where = icu::Locale::getRoot();
        slot.reset(icu::Collator::createInstance(where, status));
        if (U_FAILURE(status) || !slot) throw IcuError("Collator::createInstance", status, locale);
        slot->setStrength(icu::Collator::SECONDARY);
        slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) throw IcuError("Collator::setAttribute", status, locale);
    }
    return *slot;
}

}  // namespace

std::string standard(std::string_view text, const std::string& locale) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::Collator& c = collator(locale);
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
