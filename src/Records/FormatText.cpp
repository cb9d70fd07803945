#include "Records/FormatText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Records/Loc.h"

namespace quavel::FormatText {

namespace {

// std::to_chars never looks at the C locale, which Qt sets from the
// environment at start-up (a Spanish desktop would otherwise print "44,1" in
// English too).
std::string fixed(double value, int precision) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return std::string(buf, res.ptr);
}

// One conversion `spec` of `value`; a value whose text has no digit but zeros is written as 0 is.
std::string oneNumber(const std::string& spec, double value) {
    char buf[400];
    std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (std::isfinite(value) && !std::strpbrk(buf, "123456789")) std::snprintf(buf, sizeof buf, spec.c_str(), 0.0);
    std::string text;
    for (const char* c = buf; *c; ++c) text += *c == '-' ? std::string("\u2212") : std::string(1, *c);
    return text;
}

std::string twoDigits(int64_t v) {
    std::string s = decimal(v);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

std::string decimal(int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string numbers(std::string_view format, std::initializer_list<double> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t end = i + 1;  // past the flags, width and precision
        while (end < format.size() && format[end] && std::strchr("+- #0123456789.", format[end])) ++end;
        if (end == format.size() || !format[end] || !std::strchr("fFeEgG", format[end]) || next == values.end()) {
            out += format[i++];
            continue;
        }
        out += oneNumber(std::string(format.substr(i, end + 1 - i)), *next++);
        i = end + 1;
    }
    return out;
}

std::string dsdName(int64_t rate) {
    return "DSD" + fixed(std::round(static_cast<double>(rate) / 44100.0), 0);
}

std::string kHzNumber(double hz) {
    const double k = hz / 1000.0;
    if (std::isfinite(k) && k == std::floor(k)) return fixed(k, 0);
    std::string text = fixed(k, 1);
    if (Loc::language() == "es") {
        for (char& c : text)
            if (c == '.') c = ',';
    }
    return text;
}

std::string kHz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return "\u2014";
    return kHzNumber(hz) + " kHz";
}

double shownSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    // Values beyond any real file's length are clamped so the arithmetic stays defined.
    return std::min(std::floor(seconds), 9.0e18);
}

std::string duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "0:00";
    const auto s = static_cast<int64_t>(shownSeconds(seconds));
    if (s < 3600) return decimal(s / 60) + ":" + twoDigits(s % 60);
    return decimal(s / 3600) + ":" + twoDigits(s % 3600 / 60) + ":" + twoDigits(s % 60);
}

}  // namespace quavel::FormatText
