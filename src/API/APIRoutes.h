#pragma once
// The whole API behind the local control server: the dispatcher, the route
// table, the JSON shapes and the argument readers. The phone remote's server
// reuses dispatch, the status shape and the public album id.
//
// Threads: dispatch from any thread; route, the handlers and the JSON
// builders on the main thread; albumID, n and the readers anywhere.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Library/LibraryIndex.h"
#include "Library/LibraryQueries.h"
#include "Library/RateHistogram.h"
#include "Library/SearchIndex.h"
#include "Records/EngineTypes.h"
#include "Records/NetworkDevice.h"
#include "Records/PlayerValues.h"
#include "Records/Playlist.h"
#include "Records/SmartList.h"
#include "Records/Track.h"
#include "Platform/Json.h"

namespace quavel {

class Album;
class PlayStats;
class Player;
class PlaylistStore;
class Radio;
class Random;

namespace APIRoutes {

using Query = std::map<std::string, std::string>;

// A route handler's reply.
struct Result {
    int code = 200;
    Json body = Json::object();
    bool withStatus = false;   // add "status" (the player status) before replying
    bool waitPlaying = false;  // with withStatus: first wait, within a bound, for playback
    // When set, the reply is made by this instead, off the main thread, from
    // snapshots the handler took: replies over big data never stall the main
    // thread. Its result replaces this one (its own shape unused).
    std::function<Result()> shape = nullptr;
    // A change that goes on after the handler returned (a renderer still
    // connecting): the reply waits, checked at once and then with the status
    // steps, until this gives the result to send instead (none while it goes
    // on), at most APIDispatcher::kSettleChecks steps; past them, this result
    // is sent. Main thread, only while the player is there.
    std::function<std::optional<Result>()> settle = nullptr;
};

// Receives the reply code and body, on the main thread, exactly once.
using Done = std::function<void(int code, Json body)>;

// Routes the request on the main thread and calls done there (after the
// status step when the route asks for it). Returns at once; any thread.
// The path is matched exactly, so a caller serving the routes under a longer
// prefix strips it first, keeping the leading "/v1/".
void dispatch(std::string method, std::string path, Query query, Json body, Done done);

// The table's answer for one request, without the status step; main thread.
Result route(const std::string& method, const std::string& path, const Query& query, const Json& body);

// An integer argument: true/false as 1/0, a JSON number with its fraction
// dropped, a decimal text of an optional sign and ASCII digits. Absent (null
// included), out of the signed 64-bit range, not finite or anything else:
// nullopt.
std::optional<int64_t> readInt(const Json& value);
// A Boolean argument: a JSON Boolean, the numbers 1 and 0, a text that
// lower-cased is "true", "1", "si", "sí", "on" or "yes" (true; other texts
// false). Anything else: nullopt.
std::optional<bool> readBool(const Json& value);
// The member `key` of an object, or null when it has none (or is no object).
const Json& member(const Json& object, const std::string& key);

// The public album id: FNV-1a 64 of the key's UTF-8 bytes, lower-case hex
// without leading zeros.
std::string albumID(const std::string& albumKey);
// A number with two decimals, as "%.2f" rounds it, written without an
// exponent or trailing zeros (an integer when the fraction is zero); 0 for a
// value that is not finite.
Json n(double value);

// Lossless, not DSD, and above 48 kHz or above 16 bits.
bool isHiRes(const Track& track);

// The track object; favorite and play count from stats.
Json track(const Track& track, const PlayStats& stats);
Json track(const Track& track);  // with PlayStats::shared()
// The album object.
Json albumJSON(const Album& album);

// What the status object is made of, read from the player at one moment.
struct PlayerFacts {
    CoreStatus snapshot;
    size_t queueLength = 0;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::off;
    double volume = 0;                    // 0 … 1
    VolumeMode volumeMode = VolumeMode::device;
    std::optional<double> volumeDB;       // device volume, when known
    std::optional<Track> currentTrack;
    bool exclusiveSetting = false;
    bool autoRate = false;
    std::string currentDeviceName;        // "" without a current device
    std::string verdict = "idle";         // "bit-perfect", "transparent", "processed", "idle"
    std::vector<std::string> notes;
    std::optional<std::string> lastError;
};
// The status object of the facts.
Json status(const PlayerFacts& facts, const PlayStats& stats);
// The status object of the player now ("/v1/status", and "status" in replies).
Json status(Player& player);

// "/v1/control": one transport action ("play", "resume", "pause", "toggle",
// "next", "previous", "prev", "stop", "seek", "shuffle", "repeat", "jump").
Result control(Player& player, const Json& body);
// "/v1/volume": an absolute level in percent; a rise of more than 10 points
// needs "confirm".
Result setVolume(Player& player, const Json& body);
// "/v1/queue": the queue from the current entry on, at most "limit" entries.
Result queue(Player& player, const Query& query);

// "/v1/outputs": the player's local devices, the AirPlay row and the network
// renderers discovery has found (`renderers`, in its order), and which plays.
Result outputs(Player& player, const std::vector<NetworkDevice>& renderers);
// "/v1/output": switches to the output "device" (else "output") names, by uid
// or folded name, and sets "exclusive" and "auto_rate". An output that matches
// nothing is a 404 that changes nothing.
Result setOutput(Player& player, const std::vector<NetworkDevice>& renderers, const Json& body);
// "/v1/favorite": sets ("favorite"), or toggles, the favorite flag of the
// library track "track_id", else of the current track.
Result favorite(Player& player, const std::vector<Track>& tracks, PlayStats& stats, const Json& body);

// What the library routes read: everything the library derived from its
// shown track list (albums in its order, search index, artists, the folded
// album and artist texts, each track's album).
using LibraryLists = LibraryIndex;

// The first album whose public id is exactly `id`.
std::optional<Album> findAlbum(const std::vector<Album>& albums, const std::string& id);
// "/v1/search": artists, albums and tracks matching every word of "q".
Result search(const LibraryLists& library, const Query& query);
// "/v1/albums": filtered by "artist", "q" and "genre", sorted, one page.
Result albums(const LibraryLists& library, const Query& query, Random& random);
// "/v1/album": one album by "id" with its track list.
Result album(const std::vector<Album>& albums, const Query& query);
// "/v1/artists": the artists matching "q", with album and track counts.
Result artists(const std::vector<LibraryQueries::ArtistAlbums>& artists, const Query& query);
// "/v1/library": counts, sample rates, folders, scanning and the smart lists.
Result libraryStats(const LibraryLists& library, const std::vector<RateCount>& rates,
                    const std::vector<std::string>& folders, bool scanning, const PlayStats& stats);

// What "/v1/play" and the playlist routes read of the library: its tracks
// and albums (in its order), its artists, its search and smart lists, and
// its look-up of a track by path.
struct TrackSources {
    const std::vector<Track>& tracks;
    const std::vector<Album>& albums;
    std::vector<LibraryQueries::ArtistAlbums> artists;
    std::function<std::vector<Track>(std::string_view query, std::optional<SmartList> smart)> filtered;
    std::function<std::optional<Track>(const std::string& path)> byPath;
};

// "/v1/play": one list of tracks from the first source the body names,
// played now, next, appended or as the radio's seeds.
Result play(Player& player, const TrackSources& library, const PlaylistStore& playlists, Radio& radio,
            Random& random, const Json& body);

// The library's tracks for an array of ids, in the array's order: elements
// the integer reader cannot read and ids the library lacks are skipped, an id
// given twice gives its track twice; for an id two tracks share, the first.
std::vector<Track> tracksByID(const std::vector<Track>& library, const Json& ids);

// The playlist a client names: by id, else by folded name, exactly first,
// then as part of the name.
std::optional<Playlist> findPlaylist(const PlaylistStore& store, const std::string& text);
// "/v1/playlists": every playlist with its resolved and missing counts, from
// frozen playlists and the library's tracks (the first track of a path
// counts). Any thread.
Result playlists(const std::vector<std::shared_ptr<const Playlist>>& lists, const std::vector<Track>& library);
// "/v1/playlist/add": tracks by id or album appended to a playlist, which is
// created when none matches unless "create" is false.
Result addToPlaylist(const TrackSources& library, PlaylistStore& store, const Json& body);

}  // namespace APIRoutes
}  // namespace quavel
