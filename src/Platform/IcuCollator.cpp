#include "Platform/IcuCollator.h"

#include <unicode/locid.h>

#include <map>
#include <memory>
#include <tuple>

#include "Platform/IcuError.h"

namespace quavel::IcuCollator {

icu::Collator& get(const std::string& locale, icu::Collator::ECollationStrength strength, bool numeric) {
    thread_local std::map<std::tuple<std::string, int, bool>, std::unique_ptr<icu::Collator>> cache;
    auto& slot = cache[{locale, int(strength), numeric}];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        // ICU reads the C/POSIX locale as en_US_POSIX, whose collation orders
        // by code point and so keeps every capital before every small letter
        // even at secondary strength. A process without a language setting
        // gets the root collation instead, where ignoring case works.
        if (std::string_view(where.getName()) == "en_US_POSIX") where = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(where, status));
        if (U_FAILURE(status) || !made) throw IcuError("Collator::createInstance", status, locale);
        made->setStrength(strength);
        if (numeric) {
            made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            if (U_FAILURE(status)) throw IcuError("Collator::setAttribute", status, locale);
        }
        slot = std::move(made);
    }
    return *slot;
}

}  // namespace quavel::IcuCollator
