// The rescan cycle of Library: folders found again after a move, the scan on
// a background thread with its progress, the follow-up rescans, folder
// watching, volume reactions and the folder operations.

#include <filesystem>

#include "Library/FolderAccess.h"
#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Library/RemoteLibraryClient.h"
#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"

namespace quavel {

namespace {

// "/a/b/../c/" -> "/a/c"
std::string standardized(const std::string& path) {
    std::string p = std::filesystem::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

struct FolderState {
    std::string path;
    std::optional<std::string> current;  // where it is now; nothing when it cannot be found
};

}  // namespace

void Library::rescan(bool force, std::optional<bool> allowUI, std::function<void()> then) {
    if (remoteName_) {
        services_.remote->refreshNow(true);
        if (then) then();
        return;
    }
    if (scanning_) {
        pendingRescan_ = true;
        return;
    }
    setScanning(true);
    setScanStatus(Loc::translate("Buscando archivos…"));
    refreshFolders(allowUI.value_or(force), [this, force, then = std::move(then)]() mutable {
        startScan(force, std::move(then));
    });
}

void Library::refreshFolders(bool allowUI, std::function<void()> done) {
    // Without a desktop prompt to offer, trying harder changes nothing here:
    // reconnect() mounts network shares itself afterwards.
    (void)allowUI;
    scanQueue_->async([this, folders = folders_, done = std::move(done)]() mutable {
        std::vector<FolderState> states;
        for (const auto& path : folders) {
            FolderState s{path, std::nullopt};
            if (FolderAccess::isAvailable(path)) {
                FolderAccess::remember(path);  // a fresh record on every rescan
                s.current = path;
            } else if (auto found = FolderAccess::resolveStored(path)) {
                const std::string moved = standardized(*found);
                if (FolderAccess::isAvailable(moved)) {
                    FolderAccess::remember(moved);
                    s.current = moved;
                }
            }
            states.push_back(std::move(s));
        }
        post([this, states = std::move(states), done = std::move(done)]() mutable {
            std::set<std::string> unavailable;
            bool moved = false;
            for (const auto& s : states) {
                if (!s.current) {
                    unavailable.insert(s.path);
                } else if (*s.current != s.path) {
                    // Database, statistics and playlists follow, in that order.
                    db_->moveFolder(s.path, *s.current);
                    (services_.stats ? *services_.stats : PlayStats::shared()).movePrefix(s.path, *s.current);
                    (services_.playlists ? *services_.playlists : PlaylistStore::shared())
                        .movePrefix(s.path, *s.current);
                    FolderAccess::forget(s.path);
                    FolderAccess::remember(*s.current);
                    moved = true;
                }
            }
            auto finish = [this, unavailable = std::move(unavailable), done = std::move(done)]() mutable {
                setUnavailable(std::move(unavailable));
                startWatching();
                done();
            };
            if (!moved) return finish();
            setFolders(db_->folders());
            reload(std::move(finish));
        });
    });
}

void Library::startScan(bool force, std::function<void()> then) {
    std::vector<std::string> available;
    for (const auto& f : folders_)
        if (!unavailable_.count(f)) available.push_back(f);
    scanBatches_ = 0;
    nextBatchReload_ = 1;
    lastScanReload_ = clock_.monotonic();
    scanQueue_->async([this, available, all = folders_, force, then = std::move(then)]() mutable {
        const auto result = services_.scan(
            available, all, *db_, force,
            [this](const std::string& text) { post([this, text] { scanProgress(text); }); },
            [this] { post([this] { scanBatchWritten(); }); }, cancelled_);
        post([this, result, then = std::move(then)]() mutable { scanFinished(result, std::move(then)); });
    });
}

void Library::scanBatchWritten() {
    // Each reload reads every row through the queue the scanner writes
    // through: a reload per batch would cost the square of the library's size.
    if (++scanBatches_ < nextBatchReload_) return;
    // Each reload also redraws every view of the library: a short scan shows
    // its tracks once, when it ends.
    const double now = clock_.monotonic();
    if (now - lastScanReload_ < kScanReloadInterval) return;
    lastScanReload_ = now;
    nextBatchReload_ = scanBatches_ * 2;
    reload();
}

void Library::scanProgress(std::string text) {
    // A scan reports every few files; the views follow a few times a second.
    if (!scanning_) return;
    nextStatus_ = std::move(text);
    statusPublish_.arm();
}

void Library::scanFinished(const Scanner::Result& result, std::function<void()> then) {
    if (!result.unreachable.empty()) {
        auto unavailable = unavailable_;
        unavailable.insert(result.unreachable.begin(), result.unreachable.end());
        setUnavailable(std::move(unavailable));
    }
    // The scan ends for the views once what it wrote is shown: a library that
    // says it is not scanning with part of its tracks would read as smaller
    // than it is. Requests that come meanwhile wait for that end, as during
    // the scan.
    reload([this, settling = result.settling, then = std::move(then)] {
        setScanning(false);
        setScanStatus("");
        if (pendingRescan_) {
            pendingRescan_ = false;
            rescan();
        } else if (settling) {
            settleRerun_.arm();
        }
        if (then) then();
    });
}

void Library::startWatching() {
    watcher_.reset();
    if (remoteName_) return;  // another computer's library: nothing here to watch
    std::vector<std::string> paths;
    for (const auto& f : folders_)
        if (!unavailable_.count(f)) paths.push_back(f);
    if (paths.empty()) return;
    // The rescan is posted rather than run inside the watcher's own callback.
    watcher_ = std::make_unique<FolderWatcher>(paths, [this] { post([this] {
        emit filesChanged();
        rescan();
    }); }, services_.watch);
}

bool Library::fireTimersIfDue() {
    const bool settled = settleRerun_.fireIfDue();
    const bool status = statusPublish_.fireIfDue();
    const bool watched = watcher_ && watcher_->fireIfDue();
    return settled || status || watched;
}

void Library::onMounted() {
    if (!unavailable_.empty()) rescan();
}

void Library::onUnmounted() {
    // Availability may wait on a network file system: asked off the main thread.
    loadQueue_->async([this, folders = folders_] {
        std::set<std::string> unavailable;
        for (const auto& f : folders)
            if (!FolderAccess::isAvailable(f)) unavailable.insert(f);
        post([this, unavailable = std::move(unavailable)]() mutable { setUnavailable(std::move(unavailable)); });
    });
}

void Library::addFolder(const std::string& chosen) {
    // Folders belong to this computer's library, which is not the one shown.
    if (remoteName_) return;
    const std::string path = standardized(chosen);
    db_->addFolder(path);
    FolderAccess::remember(path);
    setFolders(db_->folders());
    rescan();
}

void Library::removeFolder(const std::string& path) {
    db_->removeFolder(path);
    FolderAccess::forget(path);
    setFolders(db_->folders());
    auto unavailable = unavailable_;
    unavailable.erase(path);
    setUnavailable(std::move(unavailable));
    startWatching();
    reload();
}

void Library::reconnect() {
    const std::set<std::string> before = unavailable_;
    rescan(false, true, [this, before] {
        const auto urls = FolderAccess::remountURLs();
        for (const auto& folder : before) {
            if (!unavailable_.count(folder)) continue;
            const auto it = urls.find(folder);
            // Only network-share addresses are mounted; anything else is passed over.
            if (it != urls.end()) NetworkMount::mount(it->second, services_.launcher);
        }
    });
}

void Library::reindex(const std::vector<std::string>& paths, std::function<void()> done) {
    if (remoteName_) {
        reload(std::move(done));
        return;
    }
    loadQueue_->async([this, paths, done = std::move(done)]() mutable {
        std::vector<Track> tracks;
        for (const auto& p : paths)
            if (auto t = services_.reader(p)) tracks.push_back(std::move(*t));
        db_->upsert(tracks);
        post([this, done = std::move(done)]() mutable { reload(std::move(done)); });
    });
}

}  // namespace quavel
