// The playlist routes of APIRoutes: the list of playlists, adding tracks to
// one, and the look-up of a playlist by the id or name a client gives.

#include <cmath>
#include <unordered_map>

#include "API/APIRoutes.h"
#include "Records/Album.h"
#include "Stores/PlaylistStore.h"
#include "Platform/Text.h"
#include "Records/Loc.h"

namespace quavel::APIRoutes {

std::vector<Track> tracksByID(const std::vector<Track>& library, const Json& ids) {
    // The map points into the library's own tracks and only the matches are copied, so the library
    // must not change while this runs.
    std::unordered_map<int64_t, const Track*> byID;
    byID.reserve(library.size());
    for (const Track& t : library) byID.try_emplace(t.id, &t);
    std::vector<Track> out;
    for (const Json& element : ids) {
        // Ids go through the integer reader, so "7" and 7.9 both ask for track 7.
        const auto id = readInt(element);
        if (!id) continue;
        if (const auto it = byID.find(*id); it != byID.end()) out.push_back(*it->second);
    }
    return out;
}

// A text that parses as an id but belongs to no playlist is still tried as a name.
std::optional<Playlist> findPlaylist(const PlaylistStore& store, const std::string& text) {
    if (const auto id = Uuid::parse(text))
        if (auto found = store.list(*id)) return found;
    const std::string folded = Text::fold(text);
    // The exact pass runs over all playlists before any partial match counts: "Rock" finds the
    // playlist "Rock" even when "Rock 80" comes earlier in the store.
    for (const Playlist& p : store.lists())
        if (Text::fold(p.name) == folded) return p;
    // An empty text is part of every name and would pick the first playlist, so callers must keep
    // it out, as addToPlaylist does.
    for (const Playlist& p : store.lists())
        if (Text::fold(p.name).find(folded) != std::string::npos) return p;
    return std::nullopt;
}

Result playlists(const std::vector<std::shared_ptr<const Playlist>>& lists, const std::vector<Track>& library) {
    // The keys are views of the library tracks' paths, so the library has to outlive the map.
    std::unordered_map<std::string_view, double> durations;
    durations.reserve(library.size());
    for (const Track& t : library) durations.try_emplace(t.path, t.duration);
    Json rows = Json::array();
    for (const auto& p : lists) {
        int64_t found = 0, missing = 0;
        double seconds = 0;
        for (const std::string& path : p->paths) {
            if (const auto it = durations.find(path); it != durations.end()) {
                // Entries are counted, not distinct files: a path listed twice adds two to the
                // count and its duration twice. Missing paths add no time.
                ++found;
                seconds += it->second;
            } else {
                ++missing;
            }
        }
        // Minutes are rounded to the nearest whole: 89 seconds give 1 and 90 give 2.
        rows.push_back({{"playlist_id", p->id.text()},
                        {"name", p->name},
                        {"tracks", found},
                        {"missing", missing},
                        {"duration_min", std::llround(seconds / 60)}});
    }
    return {200, {{"playlists", std::move(rows)}}};
}

// The tracks are resolved before the playlist is looked for, so a request that yields none ends in
// a 400 with the store untouched.
Result addToPlaylist(const TrackSources& library, PlaylistStore& store, const Json& body) {
    std::vector<Track> tracks;
    const Json& ids = member(body, "track_ids");
    const Json& albumID = member(body, "album_id");
    // A non-empty id array decides the source even when the library has none of its ids;
    // "album_id" is then not tried and the reply is the 400 below.
    if (ids.is_array() && !ids.empty()) {
        tracks = tracksByID(library.tracks, ids);
    } else if (albumID.is_string()) {
        if (const auto album = findAlbum(library.albums, albumID.get<std::string>()))
            tracks.assign(album->tracks().begin(), album->tracks().end());
    }
    if (tracks.empty()) return {400, {{"error", Loc::translate("Indica track_ids o album_id")}}};

    const Json& byID = member(body, "playlist_id");
    const Json& byName = member(body, "playlist");
    // "playlist_id" goes before "playlist", and both go through the same look-up, so either may
    // hold an id or a name. One that is not a string is passed over.
    const std::string target =
        byID.is_string() ? byID.get<std::string>() : byName.is_string() ? byName.get<std::string>() : std::string();
    const auto found = target.empty() ? std::nullopt : findPlaylist(store, target);
    if (found) {
        store.add(tracks, found->id);
        return {200, {{"ok", true}, {"playlist_id", found->id.text()}, {"name", found->name}, {"added", tracks.size()}}};
    }
    // A missing or unreadable "create" counts as true. Without any target there is no name to
    // create under, so the request ends in the 404.
    if (!target.empty() && readBool(member(body, "create")).value_or(true)) {
        std::vector<std::string> paths;
        for (const Track& t : tracks) paths.push_back(t.path);
        const Playlist made = store.create(target, std::move(paths));
        return {200,
                {{"ok", true}, {"created", true}, {"playlist_id", made.id.text()}, {"name", made.name},
                 {"added", tracks.size()}}};
    }
    return {404, {{"error", Loc::translate("Lista no encontrada")}}};
}

}  // namespace quavel::APIRoutes
