#pragma once
// What a remote library client under test works on: its own cache, cover
// store, statistics, playlists, listening log and library in one folder, on
// a manual clock, and the options that point the client at them. Header-only:
// for the test programs that link the remote layer.

#include <memory>
#include <string>

#include "Engine/LocalCache.h"
#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Remote/RemoteLibrary.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

struct RemoteLibraryStores {
    ManualClock clock;
    std::string dir = makeTempDir("remotelibrary");
    std::unique_ptr<LocalCache> cache = std::make_unique<LocalCache>(dir + "/cache");
    std::unique_ptr<ArtworkStore> artwork = std::make_unique<ArtworkStore>(dir + "/art");
    std::unique_ptr<PlayStats> stats = std::make_unique<PlayStats>(dir + "/stats.json", clock);
    std::unique_ptr<PlaylistStore> playlists = std::make_unique<PlaylistStore>(dir + "/playlists.json", clock);
    std::unique_ptr<ListeningLog> log = std::make_unique<ListeningLog>(dir + "/listening.jsonl", clock);
    std::unique_ptr<Library> library = std::make_unique<Library>();

    // Options for a client named "Este" on these stores, finding others through `browser`.
    RemoteLibrary::Options options(RemoteLibrary::Browser* browser, const std::string& rendezvous) {
        RemoteLibrary::Options o;
        o.storePath = dir + "/remote-library.json";
        o.clock = &clock;
        o.rendezvous = rendezvous;
        o.browser.reset(browser);
        o.computerName = [] { return std::string("Este"); };
        o.cache = cache.get();
        o.artwork = artwork.get();
        o.stats = stats.get();
        o.playlists = playlists.get();
        o.log = log.get();
        return o;
    }
};

}  // namespace quavel::test
