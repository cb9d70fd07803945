#pragma once
// The one model of the music library that the whole application shares: the
// tracks of the library being shown (this computer's database, or another
// computer's list in remote mode), the albums grouped from them, the library
// folders with their availability, the progress of a scan and a revision
// counter. It also runs the rescan cycle: folders found again after a move,
// the scanner on a background thread, folder watching, volume mount
// reactions, and the folder operations of the views.
//
// Main thread: every member is read and written there, and every signal is
// emitted there. Database reads, index building, scans and file reads run on
// the model's own serial queues and hand their results back.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Library/AlbumEditions.h"
#include "Library/DuplicateGroup.h"
#include "Library/FolderWatcher.h"
#include "Library/LibraryIndex.h"
#include "Library/LibraryQueries.h"
#include "Library/RateHistogram.h"
#include "Library/Scanner.h"
#include "Platform/Debounce.h"
#include "Platform/NetworkMount.h"

namespace quavel {

class Clock;
class LibraryDB;
class PlayStats;
class PlaylistStore;
class RemoteLibraryClient;
class SerialQueue;
class SnapshotWriter;
class VolumeMonitor;

class Library : public QObject {
    Q_OBJECT
public:
    // From the end of a scan that met files still being written to the next rescan.
    static constexpr double kSettlingRerun = 6.0;
    // While a scan runs, the model shows what it has written at most this
    // often (seconds since the scan began or since the model last reloaded),
    // so a scan of a few seconds publishes its library once, at its end.
    static constexpr double kScanReloadInterval = 1.0;
    // A scan's progress text is published at most this often.
    static constexpr double kScanStatusInterval = 0.25;

    using ScanFunction = std::function<Scanner::Result(
        const std::vector<std::string>& folders, const std::vector<std::string>& allFolders, LibraryDB& db,
        bool force, const std::function<void(const std::string&)>& progress, const std::function<void()>& batch,
        const std::atomic<bool>& cancelled)>;

    // The collaborators; each one left empty is the application's own.
    struct Services {
        LibraryDB* db = nullptr;               // its own LibraryDB in the support folder
        const Clock* clock = nullptr;          // the system clock
        PlayStats* stats = nullptr;            // PlayStats::shared()
        PlaylistStore* playlists = nullptr;    // PlaylistStore::shared()
        RemoteLibraryClient* remote = nullptr; // RemoteLibraryClient::unavailable()
        ScanFunction scan{};                   // Scanner::scan
        Scanner::Reader reader{};              // the tag reader, without pictures (re-indexing)
        NetworkMount::Launcher launcher{};     // starts gio for reconnecting network folders
        FolderWatcher::Options watch{};        // its clock defaults to the library's
        std::string mountInfoPath{};           // FolderAccess's mount table
        std::string remoteTracksFile{};        // "remote-tracks.json" in the support folder
    };

    explicit Library(QObject* parent = nullptr);
    explicit Library(Services services, QObject* parent = nullptr);
    ~Library() override;

    // Published state.
    const std::vector<Track>& tracks() const { return *index_.tracks; }
    TrackList trackList() const { return index_.tracks; }
    const std::vector<Album>& albums() const { return index_.albums; }
    const std::vector<std::string>& folders() const { return folders_; }
    const std::set<std::string>& unavailableFolders() const { return unavailable_; }
    bool isScanning() const { return scanning_; }
    const std::string& scanStatus() const { return scanStatus_; }
    int64_t revision() const { return revision_; }
    const std::optional<std::string>& remoteName() const { return remoteName_; }
    // Once, after the database could not be read at start and is being
    // rebuilt from the folders the settings name: the text for the error banner.
    std::optional<std::string> takeRebuildNotice() { return std::exchange(rebuildNotice_, std::nullopt); }

    LibraryDB& db() { return *db_; }
    const SearchIndex& searchIndex() const { return index_.search; }
    // Everything derived from the shown track list, as one value.
    const LibraryIndex& shown() const { return index_; }

    // The loaded album holding the track (by its album key now), if any.
    std::optional<Album> album(const Track& track) const;
    // The shown track with exactly this path, if any.
    std::optional<Track> track(const std::string& path) const;

    // Queries over the shown library.
    std::vector<Album> filteredAlbums(std::string_view query) const;
    // Smart lists read the play statistics and the clock's time.
    std::vector<Track> filteredTracks(std::string_view query, std::optional<SmartList> smart) const;
    const std::vector<LibraryQueries::ArtistAlbums>& artists() const { return index_.artists; }
    // LibraryQueries::albumsBy of the shown albums for a name as written.
    std::vector<Album> albumsBy(const std::string& name) const;
    std::vector<DuplicateGroup> duplicates() const;
    std::vector<RateCount> rateHistogram() const;
    // Every edition of the album among the shown albums.
    std::vector<Album> editions(const Album& album) const;
    static std::string editionLabel(const Album& album);
    static std::vector<AlbumEditions::EditionGroup> groupEditions(const std::vector<Album>& albums);

    // Reads the shown library again and publishes it; done (optional) runs
    // after a reload that started after this call has been applied. Reloads
    // are coalesced: one reads while at most one more waits, taking every
    // request made meanwhile.
    void reload(std::function<void()> done = {});

    // Asks for an incremental rescan. force reads every settled file again;
    // allowUI (default: force) lets finding moved folders try harder; then
    // runs after the rescan has finished and the model has reloaded. While a
    // rescan runs, a request only marks one more plain rescan to follow (its
    // force and then are dropped). In remote mode it refreshes from the other
    // computer instead and calls then at once.
    void rescan(bool force = false, std::optional<bool> allowUI = std::nullopt, std::function<void()> then = {});
    // Adds a chosen folder and rescans.
    void addFolder(const std::string& path);
    // Removes a folder and its tracks and reloads; no rescan.
    void removeFolder(const std::string& path);
    // Tries to bring unavailable folders back: a rescan that may resolve
    // moved folders harder, then a mount of the network share of each folder
    // still unavailable.
    void reconnect();
    // Reads these files again after their tags were written, then reloads;
    // done runs after that reload. Reads nothing in remote mode, where paths
    // name files of the other computer.
    void reindex(const std::vector<std::string>& paths, std::function<void()> done = {});

    // Remote mode: a name shows that computer's library (empty until
    // applyRemote); nothing goes back to this computer's library.
    void useRemote(const std::optional<std::string>& name);
    // Shows a track list from the other computer (ignored in local mode) and
    // keeps a copy for the next start.
    void applyRemote(std::vector<Track> tracks);

    // For callers that drive a ManualClock: runs the settling re-run, the
    // scan's progress text and the watcher's debounce or periodic rescan
    // when their time has come.
    bool fireTimersIfDue();
    FolderWatcher* watcher() { return watcher_.get(); }
    VolumeMonitor& volumes() { return *volumes_; }
    // Waits until every write of the remote track list asked for so far is done.
    void flushRemoteTracks();

signals:
    void tracksChanged();
    void albumsChanged();
    void foldersChanged();
    void unavailableFoldersChanged();
    void scanningChanged();
    void scanStatusChanged();
    void revisionChanged();
    void remoteNameChanged();
    // The folder watcher saw files change in the library's folders (once a
    // burst of changes has been quiet, or at a periodic rescan); the rescan
    // it causes follows.
    void filesChanged();

private:
    void apply(LibraryIndex index);
    void startLoad();
    void loadFinished(uint64_t generation, std::shared_ptr<LibraryIndex> index);
    void refreshFolders(bool allowUI, std::function<void()> done);
    void startScan(bool force, std::function<void()> then);
    void scanFinished(const Scanner::Result& result, std::function<void()> then);
    void scanBatchWritten();
    void scanProgress(std::string text);
    void startWatching();
    void onMounted();
    void onUnmounted();
    void setFolders(std::vector<std::string> folders);
    void setUnavailable(std::set<std::string> folders);
    void setScanning(bool on);
    void setScanStatus(std::string text);
    void setRemoteName(std::optional<std::string> name);
    void writeRemoteTracks();
    // Runs fn on the main thread unless this model is gone by then.
    void post(std::function<void()> fn);

    Services services_;
    std::unique_ptr<LibraryDB> ownDb_;
    LibraryDB* db_;
    const Clock& clock_;

    LibraryIndex index_;
    std::vector<std::string> folders_;
    std::set<std::string> unavailable_;
    bool scanning_ = false;
    std::string scanStatus_;
    int64_t revision_ = 0;
    std::optional<std::string> remoteName_;
    std::optional<std::string> rebuildNotice_;
    TrackList remoteTracks_;

    bool pendingRescan_ = false;
    bool loading_ = false;
    bool reloadPending_ = false;
    // Batches the running scan has written, and the count at which the next
    // one reloads: reloads during a scan come at 1, 2, 4, 8... batches, so
    // reading the growing database again costs about twice one final read,
    // and no sooner than kScanReloadInterval after the last one (monotonic).
    size_t scanBatches_ = 0;
    size_t nextBatchReload_ = 1;
    double lastScanReload_ = 0;
    std::vector<std::function<void()>> loadingDone_;  // run when the running load is applied
    std::vector<std::function<void()>> pendingDone_;  // run when the waiting load is applied
    uint64_t modeGeneration_ = 0;  // counts switches of mode; a load from before one is dropped

    std::unique_ptr<FolderWatcher> watcher_;
    std::unique_ptr<VolumeMonitor> volumes_;
    Debounce settleRerun_;
    std::string nextStatus_;  // the scan's newest progress text, published by statusPublish_
    Debounce statusPublish_;
    std::atomic<bool> cancelled_{false};  // read by the scan thread
    std::unique_ptr<SnapshotWriter> remoteWriter_;
    // Last: joined first on destruction, while everything above still exists.
    std::unique_ptr<SerialQueue> loadQueue_;
    std::unique_ptr<SerialQueue> scanQueue_;
};

}  // namespace quavel
