/*
 * Converts the list of paired devices and the on/off flag between memory and a JSON file. Saving
 * goes through toJson, with isoDate and kindName giving the text forms; loading goes through
 * fromJson, where parseIsoDate and kindNamed reverse them. Decoding is all or nothing: one
 * malformed device rejects the whole file, which load then moves aside. Nothing is shared between
 * calls, so a changed store reaches the disk only through save.
 */
#include "Remote/RemoteDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

namespace quavel {

std::string isoDate(double seconds) {
    // floor rounds towards the past before 1970 too: -0.5 gives -1, where a plain cast would give
    // 0.
    const time_t t = time_t(std::floor(seconds));
    tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<double> parseIsoDate(const std::string& text) {
    // The length is tested first, so the fixed positions read here and below all exist.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // With only digits left, the stoi calls below cannot throw or accept a sign or a blank.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    tm utc{};
    utc.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    utc.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    utc.tm_mday = std::stoi(text.substr(8, 2));
    utc.tm_hour = std::stoi(text.substr(11, 2));
    utc.tm_min = std::stoi(text.substr(14, 2));
    utc.tm_sec = std::stoi(text.substr(17, 2));
    // Month 00 gives tm_mon -1 and passes here, but timegm turns it into December, so the
    // comparison below refuses it. Second 60 is let through: 12:00:60 is read as 12:01:00, while
    // 23:59:60 rolls into the next day and is refused.
    if (utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 || utc.tm_min > 59 ||
        utc.tm_sec > 60)
        return std::nullopt;
    // timegm normalises its argument in place, so the requested date is copied for the comparison.
    const tm asked = utc;
    const time_t t = timegm(&utc);
    // timegm moves 31 February to March: such a date is not one.
    if (utc.tm_mday != asked.tm_mday || utc.tm_mon != asked.tm_mon) return std::nullopt;
    return double(t);
}

std::string_view RemoteDevice::kindName(Kind kind) {
    switch (kind) {
        case Kind::phone: return "phone";
        case Kind::tablet: return "tablet";
        case Kind::browser: return "browser";
        case Kind::computer: return "computer";
    }
    // Reached only by a value outside the enum; a new kind needs a case above and an entry in
    // kindNamed's list.
    return "phone";
}

std::optional<RemoteDevice::Kind> RemoteDevice::kindNamed(std::string_view name) {
    for (Kind kind : {Kind::phone, Kind::tablet, Kind::browser, Kind::computer})
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

Json RemoteStore::toJson() const {
    Json list = Json::array();
    for (const RemoteDevice& d : devices) {
        Json device = {{"created", isoDate(d.created)},
                       {"id", d.id},
                       {"kind", std::string(RemoteDevice::kindName(d.kind))},
                       {"lastSeen", isoDate(d.lastSeen)},
                       {"name", d.name}};
        list.push_back(std::move(device));
    }
    return {{"devices", list}, {"enabled", enabled}};
}

std::optional<RemoteStore> RemoteStore::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto devices = json.find("devices");
    const auto enabled = json.find("enabled");
    if (devices == json.end() || !devices->is_array() || enabled == json.end() || !enabled->is_boolean())
        return std::nullopt;
    RemoteStore store;
    store.enabled = enabled->get<bool>();
    for (const Json& d : *devices) {
        if (!d.is_object()) return std::nullopt;
        for (const char* key : {"created", "id", "lastSeen", "name"})
            if (!d.contains(key) || !d[key].is_string()) return std::nullopt;
        const auto created = parseIsoDate(d["created"].get<std::string>());
        const auto seen = parseIsoDate(d["lastSeen"].get<std::string>());
        if (!created || !seen) return std::nullopt;
        const auto kind = d.find("kind");
        if (kind != d.end() && !kind->is_string()) return std::nullopt;
        // A missing or unknown kind ends as phone, and the next save writes "phone" in its place;
        // a kind that is not text has already failed the whole store.
        const auto told = kind == d.end() ? std::nullopt : RemoteDevice::kindNamed(kind->get<std::string>());
        store.devices.push_back({d["id"].get<std::string>(), d["name"].get<std::string>(), *created, *seen,
                                 told.value_or(RemoteDevice::Kind::phone)});
    }
    return store;
}

std::vector<RemoteDevice> RemoteStore::byLastSeen() const {
    // Sorts a copy, so devices itself stays in pairing order.
    std::vector<RemoteDevice> out = devices;
    std::stable_sort(out.begin(), out.end(),
                     [](const RemoteDevice& a, const RemoteDevice& b) { return a.lastSeen > b.lastSeen; });
    return out;
}

RemoteStore RemoteStore::load(const std::string& path) {
    const std::optional<Json> json = loadJsonFile(path);
    if (!json) return {};
    if (auto store = fromJson(*json)) return *store;
    // Readable JSON of another shape: kept aside, not overwritten by the next save.
    AtomicFile::moveAside(path);
    return {};
}

bool RemoteStore::save(const std::string& path) const {
    // The folder may not exist before the first save, so it is made before the file is written.
    Paths::makeDirs(std::filesystem::path(path).parent_path().string());
    return saveJsonFile(path, toJson(), 2, 0600);
}

std::string RemoteStore::defaultPath() { return Paths::supportDir() + "/remote.json"; }

}  // namespace quavel
