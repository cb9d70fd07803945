/*
 * Keeps one JSON object per key on disk and converts the times such entries carry. Reading and
 * writing both get their file name from path(), so keys that differ only in case share one file
 * and the later write wins. The two date functions touch no file and mirror each other, apart from
 * the fraction of a second that isoDate() drops.
 */
#include "Info/InfoCache.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Platform/AtomicFile.h"
#include "Platform/Fnv.h"
#include "Platform/Paths.h"
#include "Platform/Text.h"

namespace quavel {

std::string InfoCache::path(const std::string& key) const {
    return dir_ + "/" + fnv1a64Hex(Text::lower(key)) + ".json";
}

std::optional<Json> InfoCache::read(const std::string& key) const {
    const auto bytes = AtomicFile::read(path(key));
    if (!bytes) return std::nullopt;
    auto json = parseJson(*bytes);
    // An array or a bare value that parses counts as absent too, so a caller gets an object or
    // nothing.
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

void InfoCache::write(const std::string& key, const OrderedJson& entry) const {
    // The folder may have been deleted since the last write (the settings' clear action).
    if (!Paths::makeDirs(dir_)) return;
    // Invalid UTF-8 in a string becomes the replacement character; the default handler would throw
    // here.
    const std::string bytes = entry.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    AtomicFile::write(path(key), bytes, -1, nullptr, AtomicFile::Durability::atomicOnly);
}

std::string InfoCache::isoDate(double secondsSince1970) {
    // Floor, since a plain cast rounds towards zero: -0.5 becomes -1 and so 23:59:59 on the last
    // day of 1969, not midnight of 1970.
    const auto t = time_t(std::floor(secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<double> InfoCache::parseIsoDate(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // A non-digit gives -1, which falls outside the ranges checked below in each field: a bad year
    // becomes -1901, a bad month -2.
    const auto number = [&](size_t at, size_t n) -> int {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    // Second 60 is let through for leap seconds; timegm() carries it into the next minute.
    if (tm.tm_year < -1900 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
        tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 60)
        return std::nullopt;
    return double(timegm(&tm));
}

}  // namespace quavel
