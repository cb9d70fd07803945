// The library database, checked through its own reads and through the
// sqlite3 command-line program as an independent reader of the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Library/LibraryDB.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;

namespace {

// Gives the fields values that differ from their defaults where it can, so a column lost on the
// way shows up. rgAlbum is left unset on purpose: the round trip expects it to come back absent.
Track makeTrack(const std::string& path, double addedAt = 100) {
    Track t;
    t.path = path;
    t.mtime = 1.5;
    t.size = 1234;
    t.title = "Title";
    t.artist = "Artist";
    t.album = "Album";
    t.albumArtist = "AA";
    t.genre = "Jazz";
    t.year = 1999;
    t.trackNo = 3;
    t.discNo = 1;
    t.duration = 12.25;
    t.codec = "FLAC";
    t.sampleRate = 96000;
    t.bitDepth = 24;
    t.channels = 2;
    t.bitrate = 1411;
    t.isDSD = false;
    t.lossless = true;
    t.rgTrack = -6.5;
    t.hasArt = true;
    t.addedAt = addedAt;
    return t;
}

// Runs in a process of its own, often while the test still has the database open, so it sees only
// what has been committed. Each row ends with a newline and columns are separated by "|". A failed
// command is reported but does not stop the test.
std::string sqlite(const std::string& db, const std::string& sql) {
    const auto r = test::runTool("sqlite3", {db, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Each test gets its own folder. `file` is built from `dir` and so must be declared after it; the
// database itself does not exist until a LibraryDB opens the path.
struct DbFixture : ::testing::Test {
    std::string dir = test::makeTempDir("db");
    std::string file = dir + "/library.sqlite";
};

// Sorted here so that the tests do not depend on the order of allTracks. The comparison goes by
// unsigned bytes, so expected lists must be in that order too.
std::vector<std::string> paths(LibraryDB& db) {
    std::vector<std::string> out;
    for (const auto& t : db.allTracks()) out.push_back(t.path);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(DbFixture, FileHasWalJournalAndTheExactSchema) {
    { LibraryDB db(file); ASSERT_TRUE(db.isOpen()); }
    // WAL mode is recorded in the file, so the tool still reports it after the database has been
    // closed.
    EXPECT_EQ(sqlite(file, "PRAGMA journal_mode;"), "wal\n");
    const std::string schema = sqlite(file, "SELECT sql FROM sqlite_master WHERE name='tracks';");
    // SQLite keeps the column list as it was written, so even a change of spacing or of column
    // order fails here.
    EXPECT_EQ(schema,
              "CREATE TABLE tracks(\n"
              "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "  path TEXT UNIQUE NOT NULL, mtime REAL, size INTEGER,\n"
              "  title TEXT, artist TEXT, album TEXT, albumArtist TEXT, genre TEXT,\n"
              "  year INTEGER, trackNo INTEGER, discNo INTEGER, duration REAL,\n"
              "  codec TEXT, sampleRate INTEGER, bitDepth INTEGER, channels INTEGER, bitrate INTEGER,\n"
              "  isDSD INTEGER, lossless INTEGER, rgTrack REAL, rgAlbum REAL, hasArt INTEGER, addedAt REAL)\n");
    EXPECT_EQ(sqlite(file, "SELECT sql FROM sqlite_master WHERE name='folders';"),
              "CREATE TABLE folders(path TEXT PRIMARY KEY)\n");
    // Only the constraints' own indexes.
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL;"), "0\n");
}

TEST_F(DbFixture, DefaultLocationIsTheSupportFolder) {
    LibraryDB db;
    db.addFolder("/m");
    EXPECT_TRUE(std::filesystem::exists(LibraryDB::supportDir() + "/library.sqlite"));
    // XDG_DATA_HOME must be set when this runs, because a std::string cannot be built from the
    // null that getenv returns otherwise.
    EXPECT_EQ(LibraryDB::supportDir(), std::string(getenv("XDG_DATA_HOME")) + "/Quavel");
}

TEST_F(DbFixture, RoundTripOfEveryColumnAndUpsertKeepsIdAndEarlierAddedAt) {
    LibraryDB db(file);
    Track a = makeTrack("/M/a.flac", 100);
    db.upsert({a, makeTrack("/M/b.flac", 50)});
    auto rows = db.allTracks();
    ASSERT_EQ(rows.size(), 2u);
    // Looked up by path, as the order of the rows is not part of the test.
    const auto it = std::find_if(rows.begin(), rows.end(), [](const Track& t) { return t.path == "/M/a.flac"; });
    ASSERT_NE(it, rows.end());
    const int64_t id = it->id;
    EXPECT_GT(id, 0);
    EXPECT_EQ(it->title, "Title");
    EXPECT_EQ(it->sampleRate, 96000);
    EXPECT_EQ(it->bitDepth, 24);
    EXPECT_EQ(it->rgTrack, std::optional<double>(-6.5));
    EXPECT_FALSE(it->rgAlbum.has_value());
    EXPECT_TRUE(it->hasArt);
    EXPECT_TRUE(it->lossless);
    EXPECT_DOUBLE_EQ(it->duration, 12.25);

    // Replaced with empty tags and a later addedAt: id and addedAt stay.
    Track b;
    // Everything but the path and addedAt keeps its default, so the old title, sample rate and
    // gain have to be overwritten with empty values instead of surviving the upsert.
    b.path = "/M/a.flac";
    b.addedAt = 500;
    db.upsert({b});
    rows = db.allTracks();
    const auto again = std::find_if(rows.begin(), rows.end(), [](const Track& t) { return t.path == "/M/a.flac"; });
    EXPECT_EQ(again->id, id);
    // The smaller of the stored and the new time is kept: 100 against 500 stays 100, and 100
    // against 10 becomes 10 further down.
    EXPECT_EQ(again->addedAt, 100);
    EXPECT_EQ(again->title, "");
    EXPECT_EQ(again->sampleRate, 0);
    EXPECT_FALSE(again->rgTrack.has_value());
    // An earlier addedAt moves it back.
    b.addedAt = 10;
    db.upsert({b});
    // The column is REAL, which is why the tool prints 10.0 and not 10.
    EXPECT_EQ(sqlite(file, "SELECT addedAt FROM tracks WHERE path='/M/a.flac';"), "10.0\n");

    const auto fp = db.fingerprints();
    ASSERT_EQ(fp.size(), 2u);
    // Checked on the row that the later upserts did not touch.
    EXPECT_EQ(fp.at("/M/b.flac").size, 1234);
    EXPECT_DOUBLE_EQ(fp.at("/M/b.flac").mtime, 1.5);
}

TEST_F(DbFixture, NullsReadAsEmptyTextAndAbsentGain) {
    { LibraryDB db(file); }
    // The block above has created the tables. Only the path is given here, so the other columns
    // except the id are NULL.
    sqlite(file, "INSERT INTO tracks(path) VALUES('/x/n.flac');");
    LibraryDB db(file);
    const auto rows = db.allTracks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "");
    EXPECT_EQ(rows[0].codec, "");
    EXPECT_FALSE(rows[0].rgTrack.has_value());
    EXPECT_FALSE(rows[0].rgAlbum.has_value());
    EXPECT_FALSE(rows[0].isDSD);
}

TEST_F(DbFixture, NumbersOutside32BitsAreStoredAsMissing) {
    LibraryDB db(file);
    Track t = makeTrack("/M/big.flac");
    t.trackNo = int64_t(1) << 40;
    t.year = -(int64_t(1) << 33);
    t.sampleRate = int64_t(1) << 40;  // a 64-bit column keeps it
    db.upsert({t});
    // A NULL would print as nothing between the bars, so the zeros show that the two values are
    // stored as 0. 2^40 comes back whole from sampleRate.
    EXPECT_EQ(sqlite(file, "SELECT trackNo, year, sampleRate FROM tracks;"), "0|0|1099511627776\n");
}

TEST_F(DbFixture, EmptyBatchesRunNoSql) {
    LibraryDB db(file);
    std::vector<std::string> statements;
    db.traceStatements([&](const std::string& sql) { statements.push_back(sql); });
    db.upsert({});
    db.deletePaths({});
    EXPECT_TRUE(statements.empty());
    // The path is in no row, yet a batch that is not empty still runs as one transaction.
    db.deletePaths({"/a"});
    // front() and back() must not be called on an empty vector, so the test has to end here if
    // nothing was recorded.
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.front(), "BEGIN");
    EXPECT_EQ(statements.back(), "COMMIT");
    // `statements` was declared after `db` and is destroyed before it. The callback refers to it
    // and is therefore removed first.
    db.traceStatements(nullptr);
}

TEST_F(DbFixture, DeletePathsRemovesOnlyThose) {
    LibraryDB db(file);
    db.upsert({makeTrack("/a/1"), makeTrack("/a/2"), makeTrack("/a/3")});
    // A path without a row is passed over and does not keep the rest of the batch from being
    // deleted.
    db.deletePaths({"/a/1", "/a/3", "/a/missing"});
    EXPECT_EQ(paths(db), std::vector<std::string>{"/a/2"});
}

TEST_F(DbFixture, FoldersAreSortedBytewiseAndAddedOnce) {
    LibraryDB db(file);
    for (auto p : {"/b", "/B", "/a", "/b", "/é"}) db.addFolder(p);
    // Byte order puts B (42) before a (61), and é after b because its UTF-8 form starts with C3.
    EXPECT_EQ(db.folders(), (std::vector<std::string>{"/B", "/a", "/b", "/é"}));
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM folders;"), "4\n");
}

TEST_F(DbFixture, RemoveFolderMatchesTheExactPrefix) {
    struct Case {
        std::string folder;
        std::vector<std::string> kept;
    };
    // Each folder has a neighbour that a loose match would take too: AB begins with A, "_" and "%"
    // are wildcards in LIKE so that A_B would also match AxB and 100% would match 1000, and "a"
    // differs from "A" only in case. The quote in "it's" would end an SQL string it was pasted
    // into.
    const std::vector<std::string> all = {"/Music/A/x.flac", "/Music/AB/x.flac", "/Music/A_B/y.flac",
                                          "/Music/AxB/y.flac", "/Music/a/z.flac", "/Music/100%/p.flac",
                                          "/Music/1000/p.flac", "/Music/it's/q.flac"};
    const std::vector<Case> cases = {
        {"/Music/A", {"/Music/100%/p.flac", "/Music/1000/p.flac", "/Music/AB/x.flac", "/Music/A_B/y.flac",
                      "/Music/AxB/y.flac", "/Music/a/z.flac", "/Music/it's/q.flac"}},
        {"/Music/A_B", {"/Music/100%/p.flac", "/Music/1000/p.flac", "/Music/A/x.flac", "/Music/AB/x.flac",
                        "/Music/AxB/y.flac", "/Music/a/z.flac", "/Music/it's/q.flac"}},
        {"/music/a", all},
        {"/Music/100%", {"/Music/1000/p.flac", "/Music/A/x.flac", "/Music/AB/x.flac", "/Music/A_B/y.flac",
                         "/Music/AxB/y.flac", "/Music/a/z.flac", "/Music/it's/q.flac"}},
        {"/Music/it's", {"/Music/100%/p.flac", "/Music/1000/p.flac", "/Music/A/x.flac", "/Music/AB/x.flac",
                         "/Music/A_B/y.flac", "/Music/AxB/y.flac", "/Music/a/z.flac"}},
    };
    for (const auto& c : cases) {
        // Each case starts without a database. The WAL files have to go as well, or SQLite could
        // find an old journal beside the new file. The previous LibraryDB was closed at the end of
        // its loop pass.
        std::filesystem::remove(file);
        std::filesystem::remove(file + "-wal");
        std::filesystem::remove(file + "-shm");
        LibraryDB db(file);
        std::vector<Track> tracks;
        for (const auto& p : all) tracks.push_back(makeTrack(p));
        db.upsert(tracks);
        db.addFolder(c.folder);
        db.addFolder("/Other");
        db.removeFolder(c.folder);
        auto kept = c.kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(paths(db), kept) << c.folder;
        // The folder's own row goes even where no track matched, as with /music/a.
        EXPECT_EQ(db.folders(), std::vector<std::string>{"/Other"}) << c.folder;
    }
}

TEST_F(DbFixture, MoveFolderRewritesPrefixesByCodePoints) {
    LibraryDB db(file);
    db.addFolder("/Volumes/Old/Música ñ");
    // The old folder is 21 code points but 23 bytes, since ú and ñ take two bytes each. SQLite's
    // substr counts characters in text, so cutting by the byte length would eat two characters of
    // "/a/b.flac". The other two tracks are outside the folder: one name only begins the same, the
    // other differs in case.
    db.upsert({makeTrack("/Volumes/Old/Música ñ/a/b.flac"), makeTrack("/Volumes/Old/Música ñ2/c.flac"),
               makeTrack("/Volumes/old/Música ñ/d.flac")});
    db.moveFolder("/Volumes/Old/Música ñ", "/Volumes/Nuevo/Mús");
    // Read back by the independent reader.
    EXPECT_EQ(sqlite(file, "SELECT path FROM tracks ORDER BY path;"),
              "/Volumes/Nuevo/Mús/a/b.flac\n/Volumes/Old/Música ñ2/c.flac\n/Volumes/old/Música ñ/d.flac\n");
    EXPECT_EQ(sqlite(file, "SELECT path FROM folders;"), "/Volumes/Nuevo/Mús\n");
}

TEST_F(DbFixture, MoveFolderSkipsTracksWhoseNewPathExistsAndKeepsOneFolderRow) {
    LibraryDB db(file);
    db.addFolder("/Old");
    db.addFolder("/New");
    db.upsert({makeTrack("/Old/a.flac"), makeTrack("/Old/b.flac"), makeTrack("/New/a.flac")});
    db.moveFolder("/Old", "/New");
    // /Old/a.flac would become /New/a.flac, which is taken, and path is UNIQUE. That row stays
    // where it was while b.flac still moves.
    EXPECT_EQ(paths(db), (std::vector<std::string>{"/New/a.flac", "/New/b.flac", "/Old/a.flac"}));
    EXPECT_EQ(db.folders(), std::vector<std::string>{"/New"});
}

TEST_F(DbFixture, MoveFolderOntoItselfKeepsTheFolder) {
    LibraryDB db(file);
    db.addFolder("/Same");
    db.upsert({makeTrack("/Same/a.flac")});
    // With equal names, adding the new folder row and then deleting the old one would remove the
    // only row.
    db.moveFolder("/Same", "/Same");
    EXPECT_EQ(db.folders(), std::vector<std::string>{"/Same"});
    EXPECT_EQ(paths(db), std::vector<std::string>{"/Same/a.flac"});
}

TEST_F(DbFixture, PathsThatAreNotUtf8MoveWithTheirBytes) {
    LibraryDB db(file);
    const std::string from = "/M/caf\xE9";  // ISO-8859-1 bytes, as Linux may hand them over
    // The second track is in a sibling folder whose name goes on after the same bytes, so it must
    // not move.
    db.upsert({makeTrack(from + "/x.flac"), makeTrack(from + "x/y.flac")});
    db.moveFolder(from, "/N");
    EXPECT_EQ(paths(db), (std::vector<std::string>{"/M/caf\xE9x/y.flac", "/N/x.flac"}));
    // /N was never added as a folder, yet the tracks below it are removed.
    db.removeFolder("/N");
    EXPECT_EQ(paths(db), std::vector<std::string>{"/M/caf\xE9x/y.flac"});
}

TEST_F(DbFixture, PathsThatAreNotUtf8AreStoredAsTextAndReadBackExactly) {
    // Each escaped byte b is stored as the code point U+EF00 + b, so E9 becomes U+EFE9, written EE
    // BF A9. The second name is valid UTF-8 but holds U+EF80, which is itself such an escape. Its
    // three bytes EE BE 80 are therefore escaped one by one; stored as it is, it would read back
    // as the single byte 80.
    const std::vector<std::string> names = {"/M/caf\xE9/x.flac", "/M/\xEE\xBE\x80/y.flac"};
    {
        LibraryDB db(file);
        db.addFolder("/M/caf\xE9");
        db.upsert({makeTrack(names[0]), makeTrack(names[1])});
    }
    // Another reader of the file sees valid text, the bytes escaped.
    EXPECT_EQ(sqlite(file, "SELECT path FROM tracks ORDER BY id;"),
              "/M/caf\xEE\xBF\xA9/x.flac\n/M/\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80/y.flac\n");
    LibraryDB db(file);
    EXPECT_EQ(paths(db), names);
    EXPECT_EQ(db.folders(), std::vector<std::string>{"/M/caf\xE9"});
    EXPECT_EQ(db.fingerprints().count(names[0]), 1u);
    // The argument is given in raw bytes, so it must be escaped like the stored path to find its
    // row.
    db.deletePaths({names[1]});
    EXPECT_EQ(paths(db), std::vector<std::string>{names[0]});
}

TEST_F(DbFixture, OnlyAFileThatIsNoDatabaseIsMovedAside) {
    {
        LibraryDB db(file);
        EXPECT_FALSE(db.movedAside());  // a new file
        db.addFolder("/m");
    }
    LibraryDB again(file);
    EXPECT_FALSE(again.movedAside());  // a database
    // The folder added before is still there, so the file was opened again and not replaced.
    EXPECT_EQ(again.folders(), std::vector<std::string>{"/m"});

    const std::string other = dir + "/other.sqlite";
    std::ofstream(other) << "not a database, though longer than a header would be................................";
    // Left in place, this journal would lie beside the new database that is created under the same
    // name.
    std::ofstream(other + "-wal") << "stale";
    LibraryDB broken(other);
    // The name is dereferenced in the next line, so the test must stop if there is none.
    ASSERT_TRUE(broken.movedAside());
    EXPECT_TRUE(std::filesystem::exists(*broken.movedAside() + "-wal"));  // its journal went with it
    EXPECT_TRUE(broken.isOpen());
    broken.addFolder("/n");
    EXPECT_EQ(broken.folders(), std::vector<std::string>{"/n"});
}

TEST_F(DbFixture, UnopenableFileGivesEmptyReadsAndIgnoresWrites) {
    const std::string blocked = dir + "/isdir";
    std::filesystem::create_directory(blocked);
    LibraryDB db(blocked);  // a folder cannot be opened as a database
    EXPECT_FALSE(db.isOpen());
    db.addFolder("/m");
    // Writes have no error to hand back here: they must simply return, and the reads below come
    // back empty.
    db.upsert({makeTrack("/m/a")});
    EXPECT_TRUE(db.folders().empty());
    EXPECT_TRUE(db.allTracks().empty());
    EXPECT_TRUE(db.fingerprints().empty());
}

TEST_F(DbFixture, StatementsRunOnTheDbQueue) {
    LibraryDB db(file);
    std::string thread;
    // The callback asks for the name of whichever thread is running the statement. Linux limits
    // such names to 15 characters, well below the buffer.
    db.traceStatements([&](const std::string&) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread = name;
    });
    db.addFolder("/m");
    // Reading the string here without a lock relies on addFolder returning only after its
    // statement has run.
    EXPECT_EQ(thread, "Quavel.db");
    db.traceStatements(nullptr);
}
