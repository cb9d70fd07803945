#pragma once
// Dates and regions in words over ICU: relative dates ("hace 3 días"),
// dates and times in a locale's styles, ISO days, and country names.
// Locales are ICU ids ("es", "es_ES", "en"). Failures throw IcuError.
// Thread-safe.

#include <optional>
#include <string>

#include "Platform/IcuError.h"

namespace quavel::DateText {

enum class Unit { second, minute, hour, day, week, month, year };

// amount units from now (negative: in the past), long style: in words where
// the locale has them ("ayer"), or always with the number ("hace 1 día").
std::string relative(double amount, Unit unit, const std::string& locale, bool numeric);

enum class Style { none, shortStyle, medium, longStyle };

// The moment (seconds since 1970) in the locale's date and time styles, in
// the process's time zone, or in UTC.
std::string format(double seconds, Style date, Style time, const std::string& locale, bool utc = false);

// Midnight UTC of an ISO day "yyyy-MM-dd" (strictly), in seconds since 1970;
// nothing for a day that does not exist.
std::optional<double> parseIsoDay(const std::string& text);

// The region's name in the display locale, as ICU gives it: for a code it
// does not know, the code itself.
std::string countryName(const std::string& regionCode, const std::string& displayLocale);
// The region code as ICU spells it ("de" → "DE").
std::string countryCode(const std::string& regionCode);

}  // namespace quavel::DateText
