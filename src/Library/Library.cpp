/*
 * Holds the shown library as one LibraryIndex and replaces it whole through apply, which then
 * announces the change. Local loads read the database on the load queue and come back through
 * post; remote lists are indexed directly from remoteTracks_. One load runs at a time while later
 * requests share a single waiting one, and modeGeneration_ lets loadFinished drop a result begun
 * before a change of mode. The constructor fills in the missing services before it uses them, and
 * the destructor ends the background work before the members go.
 */
#include "Library/Library.h"

#include <unistd.h>

#include <QMetaObject>

#include "Library/Duplicates.h"
#include "Library/FolderAccess.h"
#include "Library/LibraryDB.h"
#include "Library/RemoteLibraryClient.h"
#include "Library/VolumeMonitor.h"
#include "Records/AlbumKey.h"
#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "Stores/SnapshotWriter.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

// Nothing when the file is missing or is not an array of tracks.
std::vector<Track> readRemoteTracks(const std::string& path) {
    const auto bytes = AtomicFile::read(path);
    if (!bytes) return {};
    try {
        const auto json = parseJsonOrThrow(*bytes);
        if (!json.is_array()) return {};
        std::vector<Track> tracks;
        tracks.reserve(json.size());
        // An exception from one item discards the whole list, so a partly read list is never
        // returned.
        for (const auto& item : json) tracks.push_back(trackFromJson(item));
        return tracks;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

Library::Library(QObject* parent) : Library(Services{}, parent) {}

// Members are initialised in the order of their declaration: ownDb_ before db_, which points
// either to it or to the database passed in, and clock_ before the two debounces that use it.
Library::Library(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      ownDb_(services_.db ? nullptr : std::make_unique<LibraryDB>()),
      db_(services_.db ? services_.db : ownDb_.get()),
      clock_(services_.clock ? *services_.clock : Clock::system()),
      remoteTracks_(std::make_shared<const std::vector<Track>>()),
      settleRerun_(clock_, kSettlingRerun, [this] { rescan(); }),
      statusPublish_(clock_, kScanStatusInterval, [this] { setScanStatus(nextStatus_); }),
      loadQueue_(std::make_unique<SerialQueue>("Quavel.libload")),
      scanQueue_(std::make_unique<SerialQueue>("Quavel.scan")) {
    statusPublish_.setMaxWait(kScanStatusInterval);
    if (!services_.remote) services_.remote = &RemoteLibraryClient::unavailable();
    if (!services_.watch.clock) services_.watch.clock = &clock_;
    if (services_.remoteTracksFile.empty()) services_.remoteTracksFile = LibraryDB::supportDir() + "/remote-tracks.json";
    if (!services_.scan) {
        // The scan function gets the clock's own address instead of capturing this, so it holds no
        // pointer to the model.
        const Clock* clock = &clock_;
        services_.scan = [clock](const auto& folders, const auto& all, LibraryDB& db, bool force, const auto& progress,
                                 const auto& batch, const std::atomic<bool>& cancelled) {
            Scanner::Options o;
            o.clock = clock;
            o.cancelled = &cancelled;
            o.readers = Scanner::kReaders;
            return Scanner::scan(folders, all, db, force, progress, batch, o);
        };
    }
    if (!services_.reader) services_.reader = Scanner::tagReader(&clock_);
    // Created here and not in the initialiser list, because the default file path is only settled
    // above.
    remoteWriter_ = std::make_unique<SnapshotWriter>(services_.remoteTracksFile, "Quavel.remoteTr");

    // An unreadable database was moved aside: the settings still name its
    // folders, and the rescan below fills the new one again.
    if (db_->movedAside()) {
        // Must happen before setFolders reads the folders back below: with folders_ empty, the
        // local branch would start no rescan.
        for (const auto& folder : FolderAccess::storedFolders()) db_->addFolder(folder);
        rebuildNotice_ = Loc::translate("No se podía leer la base de datos de la biblioteca; se reconstruye a partir de tus carpetas.");
    }
    setFolders(db_->folders());
    // A stored server name starts the model in remote mode with the list kept by
    // writeRemoteTracks, so something can be shown before applyRemote brings a newer one. The
    // local database is then neither loaded nor rescanned. A missing or unusable copy gives an
    // empty library.
    if (auto name = services_.remote->storedServerName()) {
        setRemoteName(*name);
        remoteTracks_ = std::make_shared<const std::vector<Track>>(readRemoteTracks(services_.remoteTracksFile));
        apply(LibraryIndex::build(remoteTracks_));
    } else {
        reload();
        if (!folders_.empty()) rescan();
    }
    volumes_ = std::make_unique<VolumeMonitor>(services_.mountInfoPath);
    connect(volumes_.get(), &VolumeMonitor::mounted, this, &Library::onMounted);
    connect(volumes_.get(), &VolumeMonitor::unmounted, this, &Library::onUnmounted);
}

Library::~Library() {
    // Set before the queues are ended, so a running scan that checks the flag can stop early
    // instead of being waited for to its end.
    cancelled_ = true;
    // Let the background work end while the model it reports to still exists;
    // what it posts back is dropped with this object.
    scanQueue_.reset();
    loadQueue_.reset();
    remoteWriter_.reset();
    watcher_.reset();
}

// Queued even when the caller is already on this object's thread, so fn never runs inside the call
// to post.
void Library::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Returns a copy, which stays valid when apply replaces the index.
std::optional<Album> Library::album(const Track& track) const {
    const auto it = index_.albumByKey.find(albumKey(track));
    if (it == index_.albumByKey.end()) return std::nullopt;
    return index_.albums[it->second];
}

std::optional<Track> Library::track(const std::string& path) const {
    const auto it = index_.trackByPath.find(path);
    if (it == index_.trackByPath.end()) return std::nullopt;
    return (*index_.tracks)[it->second];
}

std::vector<Album> Library::albumsBy(const std::string& name) const {
    return LibraryQueries::albumsBy(Text::fold(name), index_.albums, index_.albumNames);
}

std::vector<Album> Library::filteredAlbums(std::string_view query) const {
    return LibraryQueries::filteredAlbums(index_.albums, index_.search, query);
}

std::vector<Track> Library::filteredTracks(std::string_view query, std::optional<SmartList> smart) const {
    const PlayStats& stats = services_.stats ? *services_.stats : PlayStats::shared();
    return LibraryQueries::filteredTracks(index_.search, query, smart, stats, clock_.now());
}

std::vector<DuplicateGroup> Library::duplicates() const { return Duplicates::find(*index_.tracks); }

std::vector<RateCount> Library::rateHistogram() const { return quavel::rateHistogram(*index_.tracks); }

std::vector<Album> Library::editions(const Album& album) const {
    return AlbumEditions::editions(album, index_.albums);
}

std::string Library::editionLabel(const Album& album) { return AlbumEditions::editionLabel(album); }

std::vector<AlbumEditions::EditionGroup> Library::groupEditions(const std::vector<Album>& albums) {
    return AlbumEditions::groupEditions(albums);
}

// The index is swapped in before the first signal, so slots read the new lists. The revision rises
// only after tracksChanged and albumsChanged: a slot called directly by those still reads the old
// number.
void Library::apply(LibraryIndex index) {
    index_ = std::move(index);
    emit tracksChanged();
    emit albumsChanged();
    ++revision_;
    emit revisionChanged();
}

// Loading -----------------------------------------------------------------

void Library::reload(std::function<void()> done) {
    // The remote list is already in memory, so it is indexed at once and done runs before reload
    // returns.
    if (remoteName_) {
        apply(LibraryIndex::build(remoteTracks_));
        if (done) done();
        return;
    }
    // The running load may have read the database before the change that led to this call, so its
    // result cannot answer the request. Three calls during one load lead to one further load,
    // after which all three callbacks run.
    if (loading_) {
        reloadPending_ = true;
        if (done) pendingDone_.push_back(std::move(done));
        return;
    }
    if (done) loadingDone_.push_back(std::move(done));
    startLoad();
}

void Library::startLoad() {
    loading_ = true;
    // Taken when the load starts and carried by value, so loadFinished can compare it with the
    // mode in force at the end.
    const uint64_t generation = modeGeneration_;
    loadQueue_->async([this, generation] {
        // The whole list is read and indexed here, so the main thread only swaps it in.
        auto index = std::make_shared<LibraryIndex>(
            LibraryIndex::build(std::make_shared<const std::vector<Track>>(db_->allTracks())));
        // A shared pointer lets the std::function be copied without copying the index.
        post([this, generation, index] { loadFinished(generation, index); });
    });
}

// The name alone would not show that a result is stale: switching to a remote library and back
// raises the generation by two while remoteName_ is empty again. The reload made on the way back
// has found loading_ set and waits, so it is started from here.
void Library::loadFinished(uint64_t generation, std::shared_ptr<LibraryIndex> index) {
    loading_ = false;
    // A load begun before a switch to another computer's library would show
    // this computer's tracks under that computer's name: dropped.
    if (generation == modeGeneration_ && !remoteName_) apply(std::move(*index));
    // Moved out before they run, so a callback that calls reload again does not add to the list
    // being walked. They run even when the loaded index was dropped.
    auto done = std::move(loadingDone_);
    loadingDone_.clear();
    if (reloadPending_) {
        reloadPending_ = false;
        auto next = std::move(pendingDone_);
        pendingDone_.clear();
        // The mode became remote while a reload was waiting: no database read is needed, so the
        // waiting callbacks run as soon as the remote list is applied.
        if (remoteName_) {
            apply(LibraryIndex::build(remoteTracks_));
            for (auto& fn : next) fn();
        } else {
            // The waiting callbacks now belong to the load started on the next line and run when
            // that one finishes.
            loadingDone_ = std::move(next);
            startLoad();
        }
    }
    for (auto& fn : done) fn();
}

// Remote mode ---------------------------------------------------------------

void Library::useRemote(const std::optional<std::string>& name) {
    // Raised before the reload below, whose load has to carry the new number.
    ++modeGeneration_;
    setRemoteName(name);
    // Starts empty, so the list of one computer never appears under the name of another while
    // applyRemote is awaited.
    remoteTracks_ = std::make_shared<const std::vector<Track>>();
    if (name) {
        // Watching stops and the unavailable marks are cleared, but folders_ keeps this computer's
        // folders for the return to local mode.
        watcher_.reset();
        setUnavailable({});
        apply(LibraryIndex::build(remoteTracks_));
        return;
    }
    // Queued behind any write of an earlier list, so none can bring the file back.
    remoteWriter_->submit([path = services_.remoteTracksFile]() -> std::optional<std::string> {
        ::unlink(path.c_str());
        return std::nullopt;
    });
    // The reload shows what the database already holds; the rescan then brings it up to date with
    // the files.
    reload();
    rescan();
}

void Library::applyRemote(std::vector<Track> tracks) {
    // A list that arrives after the return to local mode would otherwise replace this computer's
    // library.
    if (!remoteName_) return;
    remoteTracks_ = std::make_shared<const std::vector<Track>>(std::move(tracks));
    apply(LibraryIndex::build(remoteTracks_));
    writeRemoteTracks();
}

void Library::writeRemoteTracks() {
    // One writer for the file: writes land in order and the newest list wins.
    remoteWriter_->submit([list = remoteTracks_]() -> std::optional<std::string> {
        // The job holds its own pointer to an immutable list. A later applyRemote replaces
        // remoteTracks_ without touching this one, so no lock is needed while it is turned into
        // JSON.
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const auto& t : *list) json.push_back(trackToJson(t));
        return json.dump();
    });
}

void Library::flushRemoteTracks() { remoteWriter_->wait(); }

// Published setters ---------------------------------------------------------

void Library::setFolders(std::vector<std::string> folders) {
    // Unlike the setters below, this one announces the list even when it is unchanged.
    folders_ = std::move(folders);
    emit foldersChanged();
}

void Library::setUnavailable(std::set<std::string> folders) {
    if (folders == unavailable_) return;
    unavailable_ = std::move(folders);
    emit unavailableFoldersChanged();
}

void Library::setScanning(bool on) {
    if (on == scanning_) return;
    scanning_ = on;
    emit scanningChanged();
}

// The waiting text is cancelled before the comparison, so it cannot replace the current text later
// even when the new text equals it.
void Library::setScanStatus(std::string text) {
    statusPublish_.cancel();  // a progress text still waiting is out of date
    if (text == scanStatus_) return;
    scanStatus_ = std::move(text);
    emit scanStatusChanged();
}

void Library::setRemoteName(std::optional<std::string> name) {
    if (name == remoteName_) return;
    remoteName_ = std::move(name);
    emit remoteNameChanged();
}

}  // namespace quavel
