// The scanner against a real database and real folders, with a reader that
// records what it is asked to read (and, once, the real tag reader).

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "LibraryFixtures.h"
#include "Library/LibraryDB.h"
#include "Library/Scanner.h"
#include "Records/Loc.h"
#include "Platform/Clock.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder with a music folder and a database in it, and files
// whose modification times are set back from kNow, the time the scanner's manual clock shows. A
// test lays down files and stored rows, calls scan(), and compares what the reader was asked for,
// which rows remain, the progress texts and the batch count. The fixture's scan() only adds to
// reads, texts and batches, so a test that scans again clears those it checks. The last test calls
// the scanner directly, with its own clock and no reader set.
constexpr double kNow = 1'700'000'000.0;

// Takes away this thread's power to read folders it has no permission for
// (root's CAP_DAC_*), so a folder with mode 000 cannot be listed. Capabilities
// belong to each thread: the database thread is not affected.
class NoFileOverride {
public:
    NoFileOverride() { change(false); }
    ~NoFileOverride() { change(true); }

private:
    // Pid 0 in the header means the calling thread, so the guard must live on the thread whose
    // access is to be limited. Version 3 of the interface takes two data elements of 32 bits; both
    // capabilities have low numbers and sit in the first. If the current sets cannot be read,
    // nothing is changed.
    static void change(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0) return;
        const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // Only the effective set changes. The permitted set stays whole, which is what lets the
        // destructor raise the bits again; masking with it keeps an unprivileged run from asking
        // for capabilities it does not hold.
        data[0].effective = on ? (data[0].effective | (bits & data[0].permitted)) : (data[0].effective & ~bits);
        syscall(SYS_capset, &header, data);
    }
};

// Members are initialised in the order they are declared, so dir has to stay ahead of music and
// db, which are built from it.
struct ScannerTest : ::testing::Test {
    std::string dir = test::makeTempDir("scan");
    std::string music = dir + "/Music";
    LibraryDB db{dir + "/library.sqlite"};
    ManualClock clock{kNow};
    std::vector<std::string> reads;  // guarded by readsMutex
    std::mutex readsMutex;
    // With one reader the order of reads is predictable and tests compare it exactly; with
    // several, only the number of reads is compared.
    size_t readers = 1;
    // The reader looks here without taking readsMutex, so change it only between scans.
    std::set<std::string> refused;  // files the reader makes no track of
    std::vector<std::string> texts;
    int batches = 0;

    void SetUp() override { fs::create_directories(music); }

    // A file `age` seconds old (negative: in the future) under the music folder.
    std::string file(const std::string& rel, double age = 60, const std::string& bytes = "x") {
        const std::string p = music + "/" + rel;
        fs::create_directories(fs::path(p).parent_path());
        test::writeFile(p, bytes);
        // Set after writing, because the write itself stamps the file with the real time.
        test::setModificationTime(p, kNow - age);
        return p;
    }
    // The defaults match what file() makes by default: 60 seconds old and one byte long. A row
    // made with them therefore counts as unchanged for such a file.
    static Track row(const std::string& path, double mtime = kNow - 60, int64_t size = 1) {
        Track t;
        t.path = path;
        t.mtime = mtime;
        t.size = size;
        t.title = "stored";
        return t;
    }
    // `folders` are the ones walked, `all` the ones that belong to the library. Left empty, they
    // mean the music folder and the same list as `folders`.
    Scanner::Result scan(bool force = false, std::vector<std::string> folders = {},
                         std::vector<std::string> all = {}) {
        if (folders.empty()) folders = {music};
        if (all.empty()) all = folders;
        Scanner::Options o;
        o.clock = &clock;
        o.readers = readers;
        o.reader = [this](const std::string& path) -> std::optional<Track> {
            {
                std::lock_guard lock(readsMutex);
                // Recorded before any check, so a file that yields no track still counts as read.
                reads.push_back(path);
            }
            if (refused.count(path)) return std::nullopt;
            struct stat st;
            if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
            // Time and size come from the file on disk, so the next scan finds the stored row
            // equal to the file and skips it.
            return row(path, double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9, st.st_size);
        };
        return Scanner::scan(folders, all, db, force, [this](const std::string& t) { texts.push_back(t); },
                             [this] { ++batches; }, o);
    }
    // Sorted, so that comparisons do not hang on the database's order and binary_search can be
    // used on the result.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& t : db.allTracks()) out.push_back(t.path);
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(ScannerTest, SettlingFilesAreNeitherReadNorDeletedAndFutureTimesCountAsSettled) {
    struct Case {
        double age;
        bool read;
        bool settling;
    };
    const Case cases[] = {{2, false, true}, {4.9, false, true}, {5, true, false}, {600, true, false},
                          {-3600, true, false}};  // a clock-skewed copy: read, not waited for forever
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        fs::remove_all(music);
        reads.clear();
        const std::string p = file("a.flac", c.age);
        // The stored time differs from that of every case, so a file left unread was held back by
        // its age and not because it looked unchanged.
        db.upsert({row(p, kNow - 9999)});  // an older version is in the library
        const auto r = scan();
        EXPECT_EQ(r.settling, c.settling);
        EXPECT_EQ(reads.size(), c.read ? 1u : 0u);
        EXPECT_EQ(paths(), std::vector<std::string>{p});
        EXPECT_TRUE(r.unreachable.empty());
    }
}

TEST_F(ScannerTest, UnchangedFilesAreSkippedWithinHalfASecondAndTheSameSize) {
    struct Case {
        double storedOffset;
        int64_t storedSize;
        bool force;
        bool read;
    };
    // The limit itself counts as a change: a stored time of kNow - 59.5 against a file at kNow -
    // 60 is 0.5 apart and is read, while 0.3 either way is not. A differing size or force causes a
    // read even when the times are equal.
    const Case cases[] = {{0.3, 1, false, false}, {-0.3, 1, false, false}, {0.5, 1, false, true},
                          {-0.6, 1, false, true},  {0, 2, false, true},    {0, 1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.storedOffset << " " << c.storedSize << " " << c.force);
        reads.clear();
        const std::string p = file("a.flac", 60);
        db.upsert({row(p, kNow - 60 + c.storedOffset, c.storedSize)});
        scan(c.force);
        EXPECT_EQ(reads.size(), c.read ? 1u : 0u);
    }
}

TEST_F(ScannerTest, FilesThatMakeNoTrackAreNotReadAgainUntilTheyChange) {
    const std::string bad = file("bad.mp3"), good = file("good.flac");
    const std::string cache = dir + "/failed-files.json";
    refused = {bad};
    scan();
    EXPECT_EQ(reads, (std::vector<std::string>{bad, good}));
    EXPECT_EQ(paths(), std::vector<std::string>{good});
    EXPECT_TRUE(nlohmann::json::parse(test::readFile(cache)).contains(bad));  // beside the database

    struct Step {
        const char* name;
        std::function<void()> change;
        bool force;
        std::vector<std::string> read;
    };
    // The steps build on each other. The one for size puts the time back to kNow - 30 after
    // writing, so only the length differs, 6 bytes instead of 1.
    const Step steps[] = {
        {"nothing changed", [] {}, false, {}},
        {"a new modification time", [&] { test::setModificationTime(bad, kNow - 30); }, false, {bad}},
        {"unchanged again", [] {}, false, {}},
        {"another size", [&] { test::writeFile(bad, "longer"), test::setModificationTime(bad, kNow - 30); }, false, {bad}},
        {"a forced scan reads everything", [] {}, true, {bad, good}},
    };
    for (const auto& s : steps) {
        reads.clear();
        s.change();
        scan(s.force);
        EXPECT_EQ(reads, s.read) << s.name;
    }

    // A file in the library that stops making a track leaves it; one that is gone leaves the cache.
    refused.insert(good);
    // Without a new time the file would be skipped as unchanged and its row would stay; 30 seconds
    // is old enough to count as settled.
    test::setModificationTime(good, kNow - 30);
    fs::remove(bad);
    scan();
    EXPECT_EQ(paths(), std::vector<std::string>{});
    const auto cached = nlohmann::json::parse(test::readFile(cache));
    EXPECT_TRUE(cached.contains(good));
    EXPECT_FALSE(cached.contains(bad));
}

TEST_F(ScannerTest, ForceRereadsSettledFilesAndStillDeletesVanishedRows) {
    const std::string a = file("A/a.flac"), b = file("A/b.mp3"), young = file("A/c.flac", 1);
    scan();
    reads.clear();
    db.upsert({row(music + "/A/gone.flac")});
    const auto r = scan(true);
    EXPECT_EQ(reads, (std::vector<std::string>{a, b}));
    // The one-second-old file is held back even from a forced scan, which is why it is missing
    // from both the reads and the rows.
    EXPECT_TRUE(r.settling);
    EXPECT_EQ(paths(), (std::vector<std::string>{a, b}));
}

TEST_F(ScannerTest, OfflineOrEmptiedFoldersKeepTheirRowsAndAreReportedUnreachable) {
    const std::string offline = dir + "/media/Disk/Music";  // never created
    std::vector<Track> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(row(offline + "/" + std::to_string(i) + ".flac"));
    const std::string emptied = dir + "/Emptied", empty = dir + "/Empty";
    fs::create_directories(emptied);
    fs::create_directories(empty);
    rows.push_back(row(emptied + "/old.flac"));
    rows.push_back(row(dir + "/Elsewhere/stray.flac"));  // under no library folder
    db.upsert(rows);
    const std::string a = file("a.flac");

    const auto r = scan(false, {offline, emptied, empty, music});
    // The empty folder is not reported, since it has no rows that could be lost; the emptied one
    // has a row but no files.
    EXPECT_EQ(r.unreachable, (std::vector<std::string>{offline, emptied}));
    const auto all = paths();
    // 1000 offline rows, the one of the emptied folder and the newly read a.flac; the stray row is
    // deleted.
    EXPECT_EQ(all.size(), 1002u);
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), emptied + "/old.flac"));
    EXPECT_FALSE(std::binary_search(all.begin(), all.end(), dir + "/Elsewhere/stray.flac"));
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), a));
}

TEST_F(ScannerTest, RowsOfFoldersNotWalkedSurviveUntilTheFolderLeavesTheLibrary) {
    const std::string other = dir + "/Other";
    db.upsert({row(other + "/x.flac")});
    file("a.flac");
    // No file exists behind the row in Other, so it survives only because its folder is in the
    // second list and not in the first.
    scan(false, {music}, {music, other});  // Other is a library folder, just not walked
    EXPECT_EQ(paths().size(), 2u);
    scan(false, {music}, {music});  // Other was removed from the library
    EXPECT_EQ(paths(), std::vector<std::string>{music + "/a.flac"});
}

TEST_F(ScannerTest, ExtensionAloneDecidesAndHiddenEntriesAreNeverRead) {
    const std::string folderLikeFile = music + "/Live.flac";
    const std::string inside = file("Live.flac/01.flac");
    const std::string upper = file("B/02.FLAC");
    file("B/cover.jpg");
    file("B/notes.txt");
    const std::string hiddenFile = file(".03.flac"), hiddenDirFile = file(".trash/04.flac");
    db.upsert({row(hiddenFile), row(hiddenDirFile)});

    scan();
    std::sort(reads.begin(), reads.end());
    // The folder named like a file is offered to the reader, which makes no track of it, and is
    // still walked for the file inside.
    EXPECT_EQ(reads, (std::vector<std::string>{upper, folderLikeFile, inside}));
    EXPECT_EQ(paths(), (std::vector<std::string>{upper, inside}));
}

TEST_F(ScannerTest, SeveralReadersIndexWhatOneDoes) {
    // 700 files, every seventh making no track: 600 tracks in two full batches and the rest.
    std::vector<std::string> made;
    // Numbering from 1000 keeps all names equally long, so `made` is already in the order paths()
    // returns. Multiples of 7 from 0 to 693 give 100 refused files.
    for (int i = 0; i < 700; ++i) {
        const std::string p = file("A/" + std::to_string(1000 + i) + ".flac");
        if (i % 7 == 0) refused.insert(p);
        else made.push_back(p);
    }
    readers = 4;
    scan();
    EXPECT_EQ(paths(), made);
    EXPECT_EQ(reads.size(), 700u);
    // One call after 300 tracks, one after 600 and one at the end.
    EXPECT_EQ(batches, 3);
    // Progress counts files read, including those that made no track, so it ends at 700 and not at
    // 600.
    EXPECT_EQ(texts.back(), Loc::translate("Indexando %@ de %@…", {"700", "700"}));

    // The files that made no track were remembered: nothing is read again.
    reads.clear();
    scan();
    EXPECT_TRUE(reads.empty());
}

TEST_F(ScannerTest, ProgressTextsAndBatchesFollowTheirSteps) {
    for (int i = 0; i < 1200; ++i) file("A/" + std::to_string(1000 + i) + ".flac");
    scan();
    EXPECT_EQ(db.allTracks().size(), 1200u);
    EXPECT_EQ(batches, 5);  // after 300, 600, 900, 1200, and at the end
    std::vector<std::string> walk, read;
    // Only the texts about reading name the total of 1200; those about the walk name 500 or 1000.
    for (const auto& t : texts) (t.find("1200") != std::string::npos ? read : walk).push_back(t);
    EXPECT_EQ(walk, (std::vector<std::string>{Loc::translate("Encontrados %@ archivos nuevos…", {"500"}),
                                              Loc::translate("Encontrados %@ archivos nuevos…", {"1000"})}));
    // One text for every 50 files: 1200 / 50 = 24.
    ASSERT_EQ(read.size(), 24u);
    EXPECT_EQ(read.front(), Loc::translate("Indexando %@ de %@…", {"50", "1200"}));
    EXPECT_EQ(read.back(), Loc::translate("Indexando %@ de %@…", {"1200", "1200"}));

    batches = 0;
    texts.clear();
    reads.clear();
    scan();  // nothing new, changed or gone
    EXPECT_EQ(batches, 0);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(texts.empty());
}

TEST_F(ScannerTest, ASubfolderThatCannotBeListedKeepsItsRows) {
    const std::string a = file("A/01.flac"), keep = file("A/02.flac");
    const std::string b = file("B/03.flac"), c = file("B/Deep/04.flac");
    scan();
    ASSERT_EQ(paths().size(), 4u);
    fs::remove(a);
    ::chmod((music + "/B").c_str(), 0);
    {
        // Confined to this block, so the capabilities are back before the folder's mode is
        // restored and its contents are removed.
        NoFileOverride guard;
        const auto r = scan();
        // The music folder itself could be listed, and a subfolder that could not is not reported
        // here.
        EXPECT_TRUE(r.unreachable.empty());
    }
    ::chmod((music + "/B").c_str(), 0755);
    // The deleted file's row goes although part of the tree was unreadable. Rows at any depth
    // below the locked folder stay, B/Deep included.
    EXPECT_EQ(paths(), (std::vector<std::string>{keep, b, c}));

    fs::remove_all(music + "/B");  // really gone: now its rows go too
    scan();
    EXPECT_EQ(paths(), std::vector<std::string>{keep});
}

TEST_F(ScannerTest, TheRealTagReaderFillsTheLibrary) {
    test::makeFlac(music + "/Ana/Uno/01.flac", {"TITLE=Primera", "ARTIST=Ana", "ALBUM=Uno"});
    test::makeFlac(music + "/Ana/Uno/02.flac", {"TITLE=Segunda", "ARTIST=Ana", "ALBUM=Uno"});
    // Named like audio but no file: opening it for reading would wait for a writer forever.
    ASSERT_EQ(::mkfifo((music + "/Ana/Uno/03.flac").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((music + "/Ana/Uno/04.mp3").c_str(), 0644), 0);
    // These files carry the real current time, so the clock runs a minute ahead to make them count
    // as settled.
    ManualClock later(Clock::system().now() + 60);
    Scanner::Options o;
    o.clock = &later;
    int count = 0;
    Scanner::scan({music}, {music}, db, false, [](const std::string&) {}, [&] { ++count; }, o);
    auto tracks = db.allTracks();
    std::sort(tracks.begin(), tracks.end(), [](const Track& x, const Track& y) { return x.path < y.path; });
    // Neither pipe may leave a row, and the count must hold before the elements are indexed.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].title, "Primera");
    EXPECT_EQ(tracks[1].artist, "Ana");
    EXPECT_EQ(tracks[0].codec, "FLAC");
    EXPECT_EQ(tracks[0].sampleRate, 44100);
    EXPECT_EQ(count, 1);
}
