#include "UI/Pages/PageDates.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Platform/DateText.h"
#include "Platform/Regex.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"

namespace quavel::PageDates {

std::string relative(double when, double now) {
    const double delta = when - now;
    // A moment ahead of the clock (a file dated in the future, a clock set
    // back) or within the last second is now, never a time to come.
    if (delta > -1) return Loc::translate("ahora mismo");
    // The largest unit that fits, as the platform's relative formatter picks it.
    const double span = std::fabs(delta);
    struct Step {
        double seconds;
        DateText::Unit unit;
    };
    using enum DateText::Unit;
    static constexpr Step steps[] = {
        {31536000, year}, {2592000, month}, {604800, week},
        {86400, day},     {3600, hour},     {60, minute},
    };
    double amount = std::trunc(delta);
    DateText::Unit unit = second;
    for (const Step& s : steps) {
        if (span >= s.seconds) {
            amount = std::trunc(delta / s.seconds);
            unit = s.unit;
            break;
        }
    }
    try {
        return DateText::relative(amount, unit, SessionLocale::icu(), true);
    } catch (const IcuError&) {
        return {};
    }
}

std::string longDate(const std::string& text) {
    static const Text::Regex shape("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    if (!shape.fullMatch(text)) return text;
    try {
        const std::optional<double> day = DateText::parseIsoDay(text);
        if (!day) return text;
        return DateText::format(*day, DateText::Style::longStyle, DateText::Style::none, SessionLocale::icu(), true);
    } catch (const IcuError&) {
        return text;
    }
}

std::optional<std::string> countryName(const std::string& code) {
    static const Text::Regex shape("[A-Za-z]{2}|[0-9]{3}");
    if (!shape.fullMatch(code)) return std::nullopt;
    const std::string out = DateText::countryName(code, SessionLocale::icu());
    // ICU answers a code it does not know with the code itself.
    if (out.empty() || out == code || out == DateText::countryCode(code)) return std::nullopt;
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
