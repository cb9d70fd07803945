/*
 * Wraps ICU's formatters and parser behind plain strings, seconds and two small enums. Each call
 * builds its own formatter or locale from the given ids, so the functions share no state of their
 * own. Text crosses into ICU as UTF-16 and comes back through utf8(), and seconds are turned into
 * ICU's milliseconds and back. ICU's status codes become IcuError, except for a day that does not
 * parse, which is returned as nothing.
 */
#include "Platform/DateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace quavel::DateText {
namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

URelativeDateTimeUnit icuUnit(Unit unit) {
    // With no default label a compiler can warn about an enumerator left out; the return below
    // covers values outside the enumeration.
    switch (unit) {
        case Unit::second: return UDAT_REL_UNIT_SECOND;
        case Unit::minute: return UDAT_REL_UNIT_MINUTE;
        case Unit::hour: return UDAT_REL_UNIT_HOUR;
        case Unit::day: return UDAT_REL_UNIT_DAY;
        case Unit::week: return UDAT_REL_UNIT_WEEK;
        case Unit::month: return UDAT_REL_UNIT_MONTH;
        case Unit::year: return UDAT_REL_UNIT_YEAR;
    }
    return UDAT_REL_UNIT_SECOND;
}

icu::DateFormat::EStyle icuStyle(Style style) {
    switch (style) {
        case Style::none: return icu::DateFormat::kNone;
        case Style::shortStyle: return icu::DateFormat::kShort;
        case Style::medium: return icu::DateFormat::kMedium;
        case Style::longStyle: return icu::DateFormat::kLong;
    }
    return icu::DateFormat::kNone;
}

}  // namespace

std::string relative(double amount, Unit unit, const std::string& locale, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.c_str()), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) throw IcuError("RelativeDateTimeFormatter", status);
    icu::UnicodeString text;
    // format() has words only for some offsets, such as -1 day in English as "yesterday", and
    // falls back to the number elsewhere; formatNumeric() gives "1 day ago".
    if (numeric) formatter.formatNumeric(amount, icuUnit(unit), text, status);
    else formatter.format(amount, icuUnit(unit), text, status);
    if (U_FAILURE(status)) throw IcuError(numeric ? "RelativeDateTimeFormatter::formatNumeric" : "RelativeDateTimeFormatter::format", status);
    return utf8(text);
}

std::string format(double seconds, Style date, Style time, const std::string& locale, bool utc) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), icu::Locale(locale.c_str())));
    // The factory reports failure only as a null pointer, with no status, so the error code is
    // chosen here.
    if (!formatter) throw IcuError("DateFormat::createDateTimeInstance", U_MISSING_RESOURCE_ERROR);
    // The formatter takes ownership of the zone. Without this call it keeps ICU's default zone.
    if (utc) formatter->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString text;
    formatter->format(seconds * 1000.0, text);
    return utf8(text);
}

std::optional<double> parseIsoDay(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat parser(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) throw IcuError("SimpleDateFormat", status);
    // A lenient parser would roll "2023-02-30" over to 2 March; this one reports an error instead.
    parser.setLenient(false);
    parser.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    const UDate date = parser.parse(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return std::nullopt;  // no such day: an answer, not a failure
    // UDate counts milliseconds: "1970-01-02" parses to 86400000 and returns 86400.
    return date / 1000.0;
}

std::string countryName(const std::string& regionCode, const std::string& displayLocale) {
    icu::UnicodeString name;
    icu::Locale("", regionCode.c_str()).getDisplayCountry(icu::Locale(displayLocale.c_str()), name);
    return utf8(name);
}

std::string countryCode(const std::string& regionCode) { return icu::Locale("", regionCode.c_str()).getCountry(); }

}  // namespace quavel::DateText
