/*
 * Keeps the library's tracks and folders in one SQLite file. The connection is used only on the
 * queue q_, mostly through withDb, and callers wait for the result. Opening first looks for an
 * unreadable file and moves it aside so a new one can take its place; if no connection results,
 * reads return empty and writes do nothing. Paths are converted by PathText on the way in and out,
 * so a path compared in SQL must be converted first. Changes that touch several rows or tables
 * share one transaction.
 */
#include "Library/LibraryDB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <QtGlobal>

#include "Platform/AtomicFile.h"
#include "Platform/PathText.h"
#include "Platform/Paths.h"
#include "Platform/Sqlite/Sqlite.h"
#include "Platform/UniqueFd.h"

namespace quavel {

namespace {

// The UNIQUE path is what the ON CONFLICT clause of the upsert relies on. IF NOT EXISTS leaves an
// existing table as it is, so a column added here alone would not reach databases already made.
constexpr const char* kTracksTable =
    "CREATE TABLE IF NOT EXISTS tracks(\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  path TEXT UNIQUE NOT NULL, mtime REAL, size INTEGER,\n"
    "  title TEXT, artist TEXT, album TEXT, albumArtist TEXT, genre TEXT,\n"
    "  year INTEGER, trackNo INTEGER, discNo INTEGER, duration REAL,\n"
    "  codec TEXT, sampleRate INTEGER, bitDepth INTEGER, channels INTEGER, bitrate INTEGER,\n"
    "  isDSD INTEGER, lossless INTEGER, rgTrack REAL, rgAlbum REAL, hasArt INTEGER, addedAt REAL);";

// The 23 parameters are bound by number in bindTrack, in the order of this column list. A known
// path is updated in place and keeps its id. addedAt keeps the earlier time: with 100 stored and
// 250 coming in, it stays 100.
constexpr const char* kUpsert =
    "INSERT INTO tracks(path,mtime,size,title,artist,album,albumArtist,genre,year,trackNo,discNo,duration,codec,"
    "sampleRate,bitDepth,channels,bitrate,isDSD,lossless,rgTrack,rgAlbum,hasArt,addedAt)\n"
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(path) DO UPDATE SET mtime=excluded.mtime,size=excluded.size,title=excluded.title,"
    "artist=excluded.artist,\n"
    "  album=excluded.album,albumArtist=excluded.albumArtist,genre=excluded.genre,year=excluded.year,"
    "trackNo=excluded.trackNo,\n"
    "  discNo=excluded.discNo,duration=excluded.duration,codec=excluded.codec,sampleRate=excluded.sampleRate,"
    "bitDepth=excluded.bitDepth,\n"
    "  channels=excluded.channels,bitrate=excluded.bitrate,isDSD=excluded.isDSD,lossless=excluded.lossless,"
    "rgTrack=excluded.rgTrack,\n"
    "  rgAlbum=excluded.rgAlbum,hasArt=excluded.hasArt,addedAt=MIN(addedAt,excluded.addedAt)";

// trackFromRow reads these columns by position, so a column inserted in the middle shifts each one
// after it.
constexpr const char* kSelectTracks =
    "SELECT id,path,mtime,size,title,artist,album,albumArtist,genre,year,trackNo,discNo,duration,codec,"
    "sampleRate,bitDepth,channels,bitrate,isDSD,lossless,rgTrack,rgAlbum,hasArt,addedAt FROM tracks";

// Counters and flags are 32-bit columns; a value outside that range is
// stored and read as missing (0) rather than clamped to a made-up number.
int int32OrZero(int64_t value) {
    // For example, 2147483647 is kept and 2147483648 becomes 0.
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : 0;
}

// Runs one statement with text parameters bound in order.
void run(Sqlite::Connection& db, const char* sql, std::initializer_list<std::string_view> texts) {
    auto stmt = db.prepare(sql);
    if (!stmt) return;
    // SQLite numbers parameters from 1, but result columns from 0.
    int index = 1;
    for (auto text : texts) stmt->bind(index++, text);
    stmt->step();
}

// With id at column 0, each other column has the same number here as its parameter in bindTrack:
// path is 1 in both and addedAt is 23. Keep the two in step.
Track trackFromRow(const Sqlite::Statement& row) {
    Track t;
    t.id = row.int64(0);
    t.path = PathText::fromText(row.text(1));
    t.mtime = row.real(2);
    t.size = row.int64(3);
    t.title = row.text(4);
    t.artist = row.text(5);
    t.album = row.text(6);
    t.albumArtist = row.text(7);
    t.genre = row.text(8);
    t.year = int32OrZero(row.int64(9));
    t.trackNo = int32OrZero(row.int64(10));
    t.discNo = int32OrZero(row.int64(11));
    t.duration = row.real(12);
    t.codec = row.text(13);
    t.sampleRate = row.int64(14);
    t.bitDepth = int32OrZero(row.int64(15));
    t.channels = int32OrZero(row.int64(16));
    t.bitrate = int32OrZero(row.int64(17));
    t.isDSD = row.int64(18) != 0;
    t.lossless = row.int64(19) != 0;
    // Read as optional, so a track without a gain value stays distinct from one whose gain is 0.
    t.rgTrack = row.optionalReal(20);
    t.rgAlbum = row.optionalReal(21);
    t.hasArt = row.int64(22) != 0;
    t.addedAt = row.real(23);
    return t;
}

// Turns a failed open into null, which the constructor tests instead of letting an exception out
// of the queued work.
std::unique_ptr<Sqlite::Connection> openConnection(const std::string& path) {
    try {
        return std::make_unique<Sqlite::Connection>(Sqlite::Connection::open(path));
    } catch (const Sqlite::Error&) {
        return nullptr;
    }
}

bool isRegularFile(const std::string& path, off_t* size = nullptr) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one. A missing path and a
    // directory both give false, and size is then left untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = st.st_size;
    return true;
}

// An existing file that is no database (garbage, or cut to nothing) would
// otherwise leave the library and its folders silently empty. Looked at
// before SQLite opens it (which makes a missing file and may drop a journal).
bool isNoDatabase(const std::string& path) {
    off_t size = 0, walSize = 0;
    if (!isRegularFile(path, &size)) return false;  // a new file
    // An empty file may still have its content in a journal beside it, so it counts as no database
    // only when that journal is missing or empty too.
    if (size == 0) return !isRegularFile(path + "-wal", &walSize) || walSize == 0;
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Zero-filled, so a file shorter than 16 bytes fails the comparison with the magic. A file
    // that cannot be opened or read gives false and is left for openConnection to deal with.
    char head[16] = {};
    return fd && ::read(fd.get(), head, sizeof head) >= 0 && std::string_view(head, sizeof head) != kMagic;
}

// A file with the right header whose schema still cannot be read.
bool isUnreadable(Sqlite::Connection& db) {
    // SQLite reads little when it opens a file; this query forces it to read the schema, which
    // brings damage there to light.
    auto stmt = db.prepare("SELECT count(*) FROM sqlite_master");
    return !stmt || !stmt->nextRow();
}

// upsert reuses one statement for a whole batch, so every parameter has to be bound for each
// track, including empty and zero values.
void bindTrack(Sqlite::Statement& stmt, const Track& t) {
    stmt.bind(1, PathText::toText(t.path));
    stmt.bind(2, t.mtime);
    stmt.bind(3, static_cast<int64_t>(t.size));
    stmt.bind(4, std::string_view(t.title));
    stmt.bind(5, std::string_view(t.artist));
    stmt.bind(6, std::string_view(t.album));
    stmt.bind(7, std::string_view(t.albumArtist));
    stmt.bind(8, std::string_view(t.genre));
    stmt.bind(9, int32OrZero(t.year));
    stmt.bind(10, int32OrZero(t.trackNo));
    stmt.bind(11, int32OrZero(t.discNo));
    stmt.bind(12, t.duration);
    stmt.bind(13, std::string_view(t.codec));
    stmt.bind(14, static_cast<int64_t>(t.sampleRate));
    stmt.bind(15, int32OrZero(t.bitDepth));
    stmt.bind(16, int32OrZero(t.channels));
    stmt.bind(17, int32OrZero(t.bitrate));
    stmt.bind(18, t.isDSD ? 1 : 0);
    stmt.bind(19, t.lossless ? 1 : 0);
    stmt.bind(20, t.rgTrack);
    stmt.bind(21, t.rgAlbum);
    stmt.bind(22, t.hasArt ? 1 : 0);
    stmt.bind(23, t.addedAt);
}

}  // namespace

LibraryDB::LibraryDB() : LibraryDB(supportDir() + "/library.sqlite") {}

LibraryDB::LibraryDB(const std::string& filePath) : filePath_(filePath) {
    q_.sync([&] {
        // If the bad file cannot be moved, the constructor gives up with db_ null, so the file is
        // left as it was.
        if (isNoDatabase(filePath) && !moveAsideWithJournal(filePath)) return;
        if (!(db_ = openConnection(filePath))) return;  // stays closed; every later call does nothing
        // After a move above, the file just opened is a new one, so it is not checked again.
        if (!movedAside_ && isUnreadable(*db_)) {
            // The connection is closed before the rename, so SQLite no longer holds the old file
            // and its journal when they are moved.
            db_.reset();
            if (!moveAsideWithJournal(filePath) || !(db_ = openConnection(filePath))) return;
        }
        db_->exec("PRAGMA journal_mode=WAL;");
        // Together with WAL, this may lose the latest commits in a power cut but keeps the file
        // consistent.
        db_->exec("PRAGMA synchronous=NORMAL;");
        db_->exec(kTracksTable);
        db_->exec("CREATE TABLE IF NOT EXISTS folders(path TEXT PRIMARY KEY);");
    });
}

// Runs on the queue as part of the constructor. On success the path is free for a new database; on
// failure movedAside_ stays unset and the caller must not open the file.
bool LibraryDB::moveAsideWithJournal(const std::string& path) {
    std::string error;
    const std::string aside = AtomicFile::moveAside(path, &error);
    if (aside.empty()) {
        qWarning("Library: %s cannot be read and cannot be moved aside (%s); the library stays empty",
                 path.c_str(), error.c_str());
        return false;
    }
    // The journal belongs to the unreadable file: it goes with it, and the
    // shared-memory index is rebuilt by SQLite.
    ::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    qWarning("Library: %s could not be read; moved aside to %s, rebuilding it from the library folders",
             path.c_str(), aside.c_str());
    // Library reads this after construction to put the folders from the settings back and to
    // prepare its notice.
    movedAside_ = aside;
    return true;
}

LibraryDB::~LibraryDB() {
    // Closed on the queue like every other use of the connection, so work queued earlier has ended
    // by then.
    q_.sync([&] { db_.reset(); });
}

std::string LibraryDB::supportDir() {
    const std::string dir = Paths::supportDir();
    // SQLite creates a missing file but not a missing directory, so the directory is made before
    // the path is handed out.
    Paths::makeDirs(dir);
    return dir;
}

bool LibraryDB::isOpen() const {
    bool open = false;
    q_.sync([&] { open = db_ != nullptr; });
    return open;
}

// Waits until fn has run, which is why callers can capture their locals by reference. With no
// connection fn is not called, and a result keeps its initial value, such as an empty list.
void LibraryDB::withDb(const std::function<void(Sqlite::Connection&)>& fn) {
    q_.sync([&] {
        if (db_) fn(*db_);
    });
}

std::vector<std::string> LibraryDB::folders() {
    std::vector<std::string> result;
    withDb([&](Sqlite::Connection& db) {
        auto stmt = db.prepare("SELECT path FROM folders ORDER BY path");
        if (!stmt) return;
        while (stmt->nextRow()) result.push_back(PathText::fromText(stmt->text(0)));
    });
    return result;
}

void LibraryDB::addFolder(const std::string& path) {
    withDb([&](Sqlite::Connection& db) {
        // OR IGNORE makes adding a known folder harmless. The temporary string lives until run
        // returns, so the view bound to the statement stays valid through the step.
        run(db, "INSERT OR IGNORE INTO folders(path) VALUES(?)", {PathText::toText(path)});
    });
}

void LibraryDB::removeFolder(const std::string& folder) {
    const std::string path = PathText::toText(folder);
    withDb([&](Sqlite::Connection& db) {
        // One transaction, so a crash between the two cannot leave the
        // folder gone with its tracks still listed.
        Sqlite::Transaction tx(db);
        run(db, "DELETE FROM folders WHERE path = ?", {path});
        // The prefix is compared with substr and bound values: LIKE or GLOB
        // would read "_", "%", "*" in folder names as wildcards.
        if (auto stmt = db.prepare("DELETE FROM tracks WHERE substr(path, 1, ?) = ?")) {
            // The closing slash limits the match to what lies inside the folder: "/m/Rock/" does
            // not match "/m/Rock2/a.flac". Its length is given in characters, as substr expects:
            // "/música/" counts 8, though it takes 9 bytes in UTF-8.
            const std::string prefix = path + "/";
            stmt->bind(1, static_cast<int64_t>(Sqlite::characterCount(prefix)));
            stmt->bind(2, std::string_view(prefix));
            stmt->step();
        }
        tx.commit();
    });
}

void LibraryDB::moveFolder(const std::string& fromFolder, const std::string& toFolder) {
    // Moving a folder onto itself would delete its row after re-inserting it.
    if (fromFolder == toFolder) return;
    const std::string from = PathText::toText(fromFolder), to = PathText::toText(toFolder);
    withDb([&](Sqlite::Connection& db) {
        Sqlite::Transaction tx(db);
        // The target may already be a library folder; OR IGNORE then keeps its row, and the old
        // folder merges into it.
        run(db, "INSERT OR IGNORE INTO folders(path) VALUES(?)", {to});
        run(db, "DELETE FROM folders WHERE path = ?", {from});
        // OR IGNORE skips a track whose new path is already listed, leaving that row under its old
        // path; without it, one such clash would undo the whole update.
        if (auto stmt = db.prepare(
                "UPDATE OR IGNORE tracks SET path = ? || substr(path, ?) WHERE substr(path, 1, ?) = ?")) {
            const std::string oldPrefix = from + "/";
            const std::string newPrefix = to + "/";
            // substr counts characters, not bytes.
            const int64_t n = Sqlite::characterCount(oldPrefix);
            // Moving "/a/old" to "/b/new" gives the old prefix "/a/old/" with n = 7. SQL positions
            // start at 1, so substr from 8 turns "/a/old/x.flac" into "x.flac", and the row
            // becomes "/b/new/x.flac".
            stmt->bind(1, std::string_view(newPrefix));
            stmt->bind(2, n + 1);
            stmt->bind(3, n);
            stmt->bind(4, std::string_view(oldPrefix));
            stmt->step();
        }
        tx.commit();
    });
}

std::vector<Track> LibraryDB::allTracks() {
    std::vector<Track> result;
    withDb([&](Sqlite::Connection& db) {
        // Sized first: a growing list would move every track it holds again and again.
        if (auto count = db.prepare("SELECT count(*) FROM tracks"); count && count->nextRow())
            result.reserve(size_t(std::max<int64_t>(0, count->int64(0))));
        auto stmt = db.prepare(kSelectTracks);
        if (!stmt) return;
        while (stmt->nextRow()) result.push_back(trackFromRow(*stmt));
    });
    return result;
}

// Reads just the three columns needed to tell whether a file has changed, without building whole
// tracks.
std::unordered_map<std::string, LibraryDB::Fingerprint> LibraryDB::fingerprints() {
    std::unordered_map<std::string, Fingerprint> result;
    withDb([&](Sqlite::Connection& db) {
        auto stmt = db.prepare("SELECT path, mtime, size FROM tracks");
        if (!stmt) return;
        while (stmt->nextRow())
            result[PathText::fromText(stmt->text(0))] = Fingerprint{stmt->real(1), stmt->int64(2)};
    });
    return result;
}

void LibraryDB::upsert(const std::vector<Track>& tracks) {
    if (tracks.empty()) return;
    withDb([&](Sqlite::Connection& db) {
        // One transaction for the batch means one commit instead of one for each track.
        Sqlite::Transaction tx(db);
        if (auto stmt = db.prepare(kUpsert)) {
            for (const auto& track : tracks) {
                // SQLite refuses new values on a statement that has been stepped and not reset, so
                // this comes before the binding.
                stmt->reset();
                bindTrack(*stmt, track);
                stmt->step();  // a failing row does not stop the batch
            }
        }
        tx.commit();
    });
}

// Matches whole paths exactly, so a folder's path removes none of the tracks inside it, and a path
// not in the table is passed over.
void LibraryDB::deletePaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    withDb([&](Sqlite::Connection& db) {
        Sqlite::Transaction tx(db);
        if (auto stmt = db.prepare("DELETE FROM tracks WHERE path = ?")) {
            for (const auto& path : paths) {
                stmt->reset();
                stmt->bind(1, PathText::toText(path));
                stmt->step();
            }
        }
        tx.commit();
    });
}

void LibraryDB::traceStatements(std::function<void(const std::string&)> fn) {
    q_.sync([&] {
        // With no connection there is nothing to trace, and fn is dropped.
        if (db_) db_->trace(std::move(fn));
    });
}

}  // namespace quavel
