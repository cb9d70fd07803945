#include "UI/Pages/PageDates.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>

#include "Records/Loc.h"

namespace quavel::PageDates {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string relative(double when, double now) {
    // The largest unit that fits, as the platform's relative formatter picks it.
    const double delta = when - now;
    const double span = std::fabs(delta);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step steps[] = {
        {31536000, UDAT_REL_UNIT_YEAR}, {2592000, UDAT_REL_UNIT_MONTH}, {604800, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},     {3600, UDAT_REL_UNIT_HOUR},     {60, UDAT_REL_UNIT_MINUTE},
    };
    double amount = std::trunc(delta);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& s : steps) {
        if (span >= s.seconds) {
            amount = std::trunc(delta / s.seconds);
            unit = s.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icu::Locale("es", "ES"), nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    format.formatNumeric(amount, unit, text, status);
    if (U_FAILURE(status)) return {};
    return utf8(text);
}

std::string longDate(const std::string& text) {
    static const std::regex shape("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
    if (!std::regex_match(text, shape)) return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat parse(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return text;
    parse.setLenient(false);
    parse.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    const UDate date = parse.parse(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong,
                                                                               icu::Locale("es", "ES")));
    if (!format) return text;
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString out;
    format->format(date, out);
    return utf8(out);
}

std::optional<std::string> countryName(const std::string& code) {
    static const std::regex shape("^[A-Za-z]{2}$|^[0-9]{3}$");
    if (!std::regex_match(code, shape)) return std::nullopt;
    const icu::Locale region("", code.c_str());
    icu::UnicodeString name;
    region.getDisplayCountry(icu::Locale("es", "ES"), name);
    const std::string out = utf8(name);
    // ICU answers a code it does not know with the code itself.
    if (out.empty() || out == code || out == std::string(region.getCountry())) return std::nullopt;
    return out;
}

std::string byteCount(int64_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1000 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // Whole kilobytes; one decimal from megabytes on, two from gigabytes, as
    // file managers show them.
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string number = buffer;
    if (decimals > 0) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    if (Loc::language() == "es")
        for (char& c : number)
            if (c == '.') c = ',';
    return number + " " + units[unit];
}

}  // namespace quavel::PageDates
