/*
 * Maps a pair of HTTP method and path to the handler that answers it. The handlers share one
 * signature, so the table can hold them alike; most pick what a route function needs out of the
 * player, the library and the shared stores, and pass on the query or the body. Route logic
 * therefore stays free of singletons, which enter here as arguments. A handler returns either a
 * finished result or, for playlists, a function that shapes the reply later. The standard table is
 * built once, and lookups read it without changing it.
 */
#include "API/RouteTable.h"

#include "Network/NetworkDiscovery.h"
#include "Library/Library.h"
#include "Player/Radio.h"
#include "Stores/PlaylistStore.h"
#include "Stores/PlayStats.h"
#include "Platform/Random.h"
#include "Version.h"

namespace quavel {
namespace {

APIRoutes::Result ping(Player&, Library&, const APIRoutes::Query&, const Json&) {
    return {200, {{"app", "Quavel"}, {"version", kVersion}}};
}

APIRoutes::Result status(Player& player, Library&, const APIRoutes::Query&, const Json&) {
    return {200, APIRoutes::status(player)};
}
APIRoutes::Result control(Player& player, Library&, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::control(player, body);
}
APIRoutes::Result volume(Player& player, Library&, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::setVolume(player, body);
}
APIRoutes::Result queue(Player& player, Library&, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::queue(player, query);
}

// Reading the renderers starts no discovery.
APIRoutes::Result outputs(Player& player, Library&, const APIRoutes::Query&, const Json&) {
    return APIRoutes::outputs(player, NetworkDiscovery::shared().devices());
}
// Chooses from the same device list that outputs reports, read again at the time of the call; it
// may have changed since a client last asked.
APIRoutes::Result setOutput(Player& player, Library&, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::setOutput(player, NetworkDiscovery::shared().devices(), body);
}
APIRoutes::Result favorite(Player& player, Library& library, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::favorite(player, library.tracks(), PlayStats::shared(), body);
}

// The lists behind search, albums and libraryStats, taken from one place so that the three agree.
// The album and artists handlers read albums() and artists() from the library instead.
const APIRoutes::LibraryLists& listsOf(Library& library) { return library.shown(); }
APIRoutes::Result search(Player&, Library& library, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::search(listsOf(library), query);
}
APIRoutes::Result albums(Player&, Library& library, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::albums(listsOf(library), query, Random::system());
}
APIRoutes::Result album(Player&, Library& library, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::album(library.albums(), query);
}
APIRoutes::Result artists(Player&, Library& library, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::artists(library.artists(), query);
}
APIRoutes::Result libraryStats(Player&, Library& library, const APIRoutes::Query&, const Json&) {
    return APIRoutes::libraryStats(listsOf(library), library.rateHistogram(), library.folders(), library.isScanning(),
                                   PlayStats::shared());
}
// A forced rescan; the scan runs on after the reply. The body is not read.
APIRoutes::Result reindex(Player&, Library& library, const APIRoutes::Query&, const Json&) {
    // The reply's "scanning" is a fixed true, not a reading of isScanning(); a client follows the
    // real state through /v1/library.
    library.rescan(true);
    return {200, {{"ok", true}, {"scanning", true}}};
}

// Bundles the library for play and addToPlaylist, so both look tracks up the same way. The two
// lambdas hold the library by reference and query it when called, so the bundle must not outlive
// it.
APIRoutes::TrackSources sourcesOf(Library& library) {
    return {library.tracks(), library.albums(), library.artists(),
            [&library](std::string_view query, std::optional<SmartList> smart) {
                return library.filteredTracks(query, smart);
            },
            [&library](const std::string& path) { return library.track(path); }};
}
APIRoutes::Result play(Player& player, Library& library, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::play(player, sourcesOf(library), PlaylistStore::shared(), Radio::shared(), Random::system(),
                           body);
}
// A playlist may hold hundreds of thousands of entries: they are counted off
// the main thread, from frozen playlists and the library's track list.
APIRoutes::Result playlists(Player&, Library& library, const APIRoutes::Query&, const Json&) {
    APIRoutes::Result result;
    // Both captures are evaluated now, while the handler runs; only the body runs later. It must
    // not capture the library or the store by reference, since either could change while the
    // entries are being counted.
    result.shape = [lists = PlaylistStore::shared().snapshot(), tracks = library.shown().tracks] {
        return APIRoutes::playlists(lists, *tracks);
    };
    return result;
}
APIRoutes::Result addToPlaylist(Player&, Library& library, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::addToPlaylist(sourcesOf(library), PlaylistStore::shared(), body);
}

}  // namespace

// Duplicates are not checked: when a method and path are added twice, the earlier row answers and
// the later one is never reached.
void RouteTable::add(std::string method, std::string path, Handler handler) {
    rows_.push_back({std::move(method), std::move(path), std::move(handler)});
}

// Both strings must match exactly, including case, with no patterns: "/v1/ping/" does not find
// "/v1/ping". Null covers an unknown path and a known path with the wrong method alike, such as
// GET on "/v1/play". The pointer refers into the table, so it must not be used after the table is
// gone.
const RouteTable::Handler* RouteTable::find(const std::string& method, const std::string& path) const {
    for (const Row& row : rows_)
        if (row.method == method && row.path == path) return &row.handler;
    return nullptr;
}

const RouteTable& RouteTable::standard() {
    // The lambda runs once, on the first call, and the language makes that safe between threads.
    // The table is const from then on, so handler pointers found in it stay good while the program
    // runs. A new route needs its row here as well as its handler.
    static const RouteTable table = [] {
        RouteTable t;
        t.add("GET", "/v1/ping", ping);
        t.add("GET", "/v1/status", status);
        t.add("POST", "/v1/control", control);
        t.add("POST", "/v1/volume", volume);
        t.add("GET", "/v1/search", search);
        t.add("GET", "/v1/albums", albums);
        t.add("GET", "/v1/album", album);
        t.add("GET", "/v1/artists", artists);
        t.add("POST", "/v1/play", play);
        t.add("GET", "/v1/queue", queue);
        t.add("GET", "/v1/library", libraryStats);
        t.add("GET", "/v1/outputs", outputs);
        t.add("POST", "/v1/output", setOutput);
        t.add("POST", "/v1/favorite", favorite);
        t.add("GET", "/v1/playlists", playlists);
        t.add("POST", "/v1/playlist/add", addToPlaylist);
        t.add("POST", "/v1/reindex", reindex);
        return t;
    }();
    return table;
}

}  // namespace quavel
