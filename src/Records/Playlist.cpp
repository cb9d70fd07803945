/*
 * Creates playlists, compares and hashes them, and turns them to and from JSON. One template
 * writes both nlohmann JSON types, so they carry the same keys, while reading goes through the
 * strict RecordJson checks and stops with an exception at the first key that does not fit.
 * Equality and hash cover the same five fields and have to change together.
 */
#include "Records/Playlist.h"

#include <algorithm>

#include "Records/CanonicalText.h"
#include "Records/RecordJson.h"
#include "Platform/PathText.h"

namespace quavel {

namespace {

template <class J>
J encode(const Playlist& p) {
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the output; plain json sorts its keys.
    J j = J::object();
    j["id"] = p.id.text();
    j["name"] = p.name;
    auto paths = J::array();
    for (const auto& path : p.paths) paths.push_back(PathText::toText(path));
    j["paths"] = std::move(paths);
    j["created"] = p.created;
    j["modified"] = p.modified;
    return j;
}

// 0.0 and -0.0 compare equal, so both are hashed as 0.0.
size_t hashDouble(double v) { return std::hash<double>{}(v == 0 ? 0.0 : v); }

}  // namespace

Playlist Playlist::make(std::string name, std::vector<std::string> paths, double now) {
    // Converted once, so both dates start as the same number; a `now` of 978307200 gives 0.
    const double date = playlistDate(now);
    return {Uuid::random(), std::move(name), std::move(paths), date, date};
}

bool Playlist::operator==(const Playlist& o) const {
    return id == o.id && created == o.created && modified == o.modified && canonical::equal(name, o.name) &&
           std::equal(paths.begin(), paths.end(), o.paths.begin(), o.paths.end(),
                      [](const std::string& a, const std::string& b) { return canonical::equal(a, b); });
}

size_t Playlist::hash() const {
    size_t h = std::hash<Uuid>{}(id);
    canonical::combine(h, canonical::hash(name));
    canonical::combine(h, paths.size());
    for (const auto& path : paths) canonical::combine(h, canonical::hash(path));
    canonical::combine(h, hashDouble(created));
    canonical::combine(h, hashDouble(modified));
    return h;
}

nlohmann::ordered_json playlistToJson(const Playlist& playlist) { return encode<nlohmann::ordered_json>(playlist); }

Playlist playlistFromJson(const nlohmann::json& json) {
    RecordJson::object(json, "playlist");
    Playlist p;
    p.id = RecordJson::required(json, "id").get<Uuid>();
    p.name = RecordJson::stringAt(json, "name");
    for (const auto& path : RecordJson::arrayAt(json, "paths")) p.paths.push_back(PathText::fromText(RecordJson::string(path, "paths")));
    p.created = RecordJson::numberAt(json, "created");
    p.modified = RecordJson::numberAt(json, "modified");
    return p;
}

void to_json(nlohmann::json& json, const Playlist& playlist) { json = encode<nlohmann::json>(playlist); }
// Decoding finishes before the assignment, so a throw leaves the target as it was.
void from_json(const nlohmann::json& json, Playlist& playlist) { playlist = playlistFromJson(json); }

}  // namespace quavel
