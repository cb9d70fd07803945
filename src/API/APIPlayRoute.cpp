// The play route of APIRoutes: one list of tracks from the first source the
// body names, handed to the player or to the radio.

#include <algorithm>

#include "API/APIRoutes.h"
#include "Library/ArtistTracks.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"
#include "Platform/Random.h"
#include "Platform/Text.h"

namespace quavel::APIRoutes {
namespace {

// Caps the tracks taken from a text query or a smart list; the other sources are handed over
// whole.
constexpr size_t kSearchLimit = 500;

// A member that is a string with at least one character.
const std::string* nonEmpty(const Json& body, const char* key) {
    // A member of another type, or an empty string, counts as absent, so play moves on to its next
    // source. The pointer leads into the body and holds only as long as the body does.
    const Json& value = member(body, key);
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return nullptr;
    return &value.get_ref<const std::string&>();
}

std::vector<std::string> spaceWords(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        // With no further space the end is the text's size, and the next start lies one past it,
        // which ends the loop. "a  b" gives "a", then an empty piece that is skipped, then "b".
        const size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The chosen artists' tracks, each artist's albums by year; the label names them.
std::vector<Track> artistTracks(const TrackSources& library, const std::string& argument, std::string& label) {
    const std::string folded = Text::fold(argument);
    const auto words = spaceWords(folded);
    std::vector<const LibraryQueries::ArtistAlbums*> chosen;
    for (const auto& artist : library.artists) {
        const std::string name = Text::fold(artist.name);
        // Each word may occur anywhere in the name, in any order, so several artists can be
        // chosen: "blue" takes both "blue hill" and "deep blue".
        if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return name.find(w) != std::string::npos; }))
            continue;
        if (name == folded) {  // an exact name wins over the candidates before it
            // Replaces the candidates gathered so far, and the break keeps later ones out: "blue"
            // with an artist named just "blue" plays that one alone.
            chosen = {&artist};
            break;
        }
        chosen.push_back(&artist);
    }
    // Each artist's tracks as the artist page plays them: their records whole,
    // and only their own songs of a compilation.
    std::vector<Track> tracks;
    std::string names;
    for (size_t i = 0; i < chosen.size(); ++i) {
        names += (i ? ", " : "") + chosen[i]->name;
        ArtistTracks::each(Text::fold(chosen[i]->name), chosen[i]->albums,
                           [&tracks](const Track& t) { tracks.push_back(t); });
    }
    // Set even when no artist matched; the list is then empty and play puts this label into its
    // 404.
    label = Loc::translate("artista %@", {names});
    return tracks;
}

std::vector<Track> firstOf(std::vector<Track> tracks) {
    if (tracks.size() > kSearchLimit) tracks.resize(kSearchLimit);
    return tracks;
}

void shuffleTracks(std::vector<Track>& tracks, Random& random) {
    // Each place from the last down to the second swaps with a drawn one at or before it, so no
    // track is lost or doubled.
    for (size_t i = tracks.size(); i > 1; --i) std::swap(tracks[i - 1], tracks[size_t(random.below(i))]);
}

Result refuse(int code, const std::string& message) { return {code, {{"error", message}}}; }

}  // namespace

// Works in two stages: the first source named fills tracks and label, then shuffle, radio and mode
// decide what the player does with them. Every refusal comes before the player is touched, so a
// failed request leaves playback as it was.
Result play(Player& player, const TrackSources& library, const PlaylistStore& playlists, Radio& radio,
            Random& random, const Json& body) {
    std::vector<Track> tracks;
    std::string label;
    int start = 0;
    const Json& ids = member(body, "track_ids");
    const Json& playlistID = member(body, "playlist_id");
    // "playlist" is read only when playlist_id is not a string; an empty playlist_id does not fall
    // back to it.
    const std::string* playlistText = playlistID.is_string() ? nonEmpty(body, "playlist_id") : nonEmpty(body, "playlist");
    const Json& smartName = member(body, "smartlist");
    // An unknown name counts as no smart list, so with no other source the request ends in the 400
    // below.
    const auto smart = smartName.is_string() ? fromRawValue<SmartList>(smartName.get<std::string>()) : std::nullopt;

    // The order of these branches is the order of precedence. An empty array passes to the next
    // source, but a source once taken is final: if it yields nothing, the answer is a 404 and the
    // later ones are not tried.
    if (ids.is_array() && !ids.empty()) {
        tracks = tracksByID(library.tracks, ids);
        label = Loc::translate("pistas");
    } else if (const std::string* albumID = nonEmpty(body, "album_id")) {
        const auto album = findAlbum(library.albums, *albumID);
        if (!album) return refuse(404, Loc::translate("Álbum no encontrado"));
        tracks.assign(album->tracks().begin(), album->tracks().end());
        if (const auto startID = readInt(member(body, "start_track_id"))) {
            // The third track of the album gives start 2; an id the album lacks leaves start at 0
            // and is no error.
            const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.id == *startID; });
            if (it != tracks.end()) start = int(it - tracks.begin());
        }
        label = Loc::translate("álbum %@ \u2014 %@", {album->title(), album->artist()});
    } else if (const std::string* artist = nonEmpty(body, "artist")) {
        tracks = artistTracks(library, *artist, label);
    } else if (const std::string* query = nonEmpty(body, "query")) {
        tracks = firstOf(library.filtered(*query, std::nullopt));
        label = Loc::translate("búsqueda «%@»", {*query});
    } else if (playlistText) {
        const auto playlist = findPlaylist(playlists, *playlistText);
        if (!playlist) return refuse(404, Loc::translate("Lista no encontrada: %@", {*playlistText}));
        tracks = playlists.tracks(playlist->id, library.byPath).tracks;
        label = Loc::translate("lista %@", {playlist->name});
    } else if (smart) {
        tracks = firstOf(library.filtered("", smart));
        label = Loc::translate("lista %@", {smartListTitle(*smart)});
    } else {
        return refuse(400, Loc::translate("Indica track_ids, album_id, artist, query, playlist_id o smartlist"));
    }
    // The code below relies on this check: it reads tracks[start], which needs at least one track.
    if (tracks.empty()) return refuse(404, Loc::translate("No hay pistas que coincidan (%@)", {label}));

    if (readBool(member(body, "shuffle")) == true) {
        shuffleTracks(tracks, random);
        // After the shuffle the old index would point at some other track, so a shuffled album
        // starts at its new first one, whatever start_track_id said.
        start = 0;
    }
    const Json& modeValue = member(body, "mode");
    // A mode that is not text counts as "now". An unknown word reaches the last branch below and
    // plays at once, and the reply repeats it in lower case.
    std::string mode = modeValue.is_string() ? Text::lower(modeValue.get<std::string>()) : "now";
    Result result{200, {{"ok", true}, {"source", label}}};
    result.withStatus = true;
    result.waitPlaying = true;
    // Radio goes before mode, which is then ignored. The chosen tracks are what the radio is
    // started with, so count and first are read from the player's queue afterwards, first being
    // null if that queue is empty.
    if (readBool(member(body, "radio")) == true) {
        radio.start(tracks, player);
        const auto& queue = player.queue();
        result.body["mode"] = "radio";
        result.body["count"] = queue.size();
        result.body["first"] = queue.empty() ? Json() : track(queue.front());
        return result;
    }
    if (mode == "next") {
        player.playNext(tracks);
    } else if (mode == "queue" || mode == "append" || mode == "enqueue") {
        player.enqueue(tracks);
        // Adding to the queue need not start playback, so the reply does not wait for it.
        result.waitPlaying = false;
    } else {
        player.play(tracks, start);
    }
    result.body["mode"] = mode;
    result.body["count"] = tracks.size();
    // start is 0 or an index found in the list, so it lies within it. Playing an album of 10 from
    // its third track reports count 10 and that third track as first.
    result.body["first"] = track(tracks[size_t(start)]);
    return result;
}

}  // namespace quavel::APIRoutes
