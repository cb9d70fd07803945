// Recursive inotify watching on real folders. inotify queues an event during
// the system call that causes it, so reading the events right after a file
// operation sees them without waiting.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Platform/AtomicFile.h"
#include "Platform/FileWatch.h"
#include "Platform/SelfWrites.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Runs FileWatch on a fresh temporary folder and counts its signals with QSignalSpy. Each step
// clears the spy, changes something on disk, calls processEvents and then reads the count; without
// the clearing, signals of earlier steps would add up. watchCount shows how many folders are
// covered at that moment. The last test touches no disk: it hands SelfWrites made-up times to pin
// down the rule that the own-writes test relies on with real files.
struct FileWatchTest : ::testing::Test {
    std::string root = test::makeTempDir("watch");
};

}  // namespace

TEST_F(FileWatchTest, FoldersMadeOrMovedInAreWatchedToTheirDepth) {
    fs::create_directories(root + "/Existing/Sub");
    fs::create_directories(root + "/.hidden/Sub");
    FileWatch watch({root}, {});
    QSignalSpy changed(&watch, &FileWatch::changed);
    EXPECT_EQ(watch.watchCount(), 3u);  // root, Existing, Existing/Sub

    struct Case {
        const char* what;
        std::function<std::string()> make;  // returns the deepest new folder
        size_t newWatches;
    };
    const std::string outside = test::makeTempDir("outside");
    const Case cases[] = {
        {"made", [&] { fs::create_directories(root + "/A/B/C"); return root + "/A/B/C"; }, 3},
        {"moved in", [&] {
             fs::create_directories(outside + "/X/Y");
             // The tree is complete before it arrives, and inotify reports a move for the top
             // folder only. Y is found only if the watcher walks into X.
             fs::rename(outside + "/X", root + "/Existing/X");
             return root + "/Existing/X/Y";
         }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row because the watches add up: 3 at first, 6 after A/B/C, 8 after
        // X/Y.
        const size_t before = watch.watchCount();
        const std::string deepest = c.make();
        // Has to run before the file is written: until the new folders are watched, a write inside
        // them raises no event.
        watch.processEvents();
        EXPECT_EQ(watch.watchCount(), before + c.newWatches);
        // The new folders may have signalled already; only the file below should count.
        changed.clear();
        test::writeFile(deepest + "/01.flac", "x");
        watch.processEvents();
        EXPECT_EQ(changed.count(), 1);
    }

    changed.clear();
    test::writeFile(root + "/.hidden/Sub/a.flac", "x");
    watch.processEvents();
    EXPECT_EQ(changed.count(), 0);

    // A folder moved out is no longer watched.
    const size_t before = watch.watchCount();
    // inotify watches follow the folder itself, not its path. Unless the three for A, B and C are
    // removed, the write in the new place would still be reported.
    fs::rename(root + "/A", outside + "/A");
    watch.processEvents();
    EXPECT_EQ(watch.watchCount(), before - 3);
    changed.clear();
    test::writeFile(outside + "/A/B/C/02.flac", "x");
    watch.processEvents();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(FileWatchTest, TheWatchLimitIsReportedOnceAndTheRestStaysWatched) {
    for (const char* d : {"/A", "/B", "/C"}) fs::create_directories(root + d);
    FileWatch::Options options;
    // Four folders, counting the root, compete for two watches.
    options.maxWatches = 2;
    FileWatch watch({root}, options);
    // The limit is reached inside the constructor, before a spy can be attached, so it is asked
    // for here instead of being counted as a signal.
    EXPECT_TRUE(watch.limitReached());
    EXPECT_EQ(watch.watchCount(), 2u);

    QSignalSpy hit(&watch, &FileWatch::limitHit);
    QSignalSpy changed(&watch, &FileWatch::changed);
    fs::create_directories(root + "/D");  // the root is watched; D cannot be
    watch.processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(hit.count(), 0);  // already said
    EXPECT_EQ(watch.watchCount(), 2u);
}

TEST_F(FileWatchTest, TheProgramsOwnWritesAreNoChange) {
    FileWatch watch({root}, {});
    QSignalSpy changed(&watch, &FileWatch::changed);
    struct Case {
        const char* what;
        std::function<void()> write;
        bool seen;
    };
    // The order matters: the second row overwrites the stats.json of the first, and the last row
    // renames it.
    const Case cases[] = {
        {"a store file saved atomically", [&] { ASSERT_TRUE(AtomicFile::write(root + "/stats.json", "{}")); }, false},
        {"saved again over itself", [&] { ASSERT_TRUE(AtomicFile::write(root + "/stats.json", "{ }")); }, false},
        {"a file the program marks while writing it",
         [&] {
             // The mark ends with this lambda, before processEvents reads the events, so it has to
             // outlast its scope for a while.
             const SelfWrites::Scope own(root + "/copy.flac");
             std::ofstream(root + "/copy.flac.part") << "bytes";
             fs::rename(root + "/copy.flac.part", root + "/copy.flac");
         },
         false},
        {"a file someone else writes", [&] { std::ofstream(root + "/new.flac") << "music"; }, true},
        {"someone else renames the program's file", [&] { fs::rename(root + "/stats.json", root + "/moved.json"); },
         true},
    };
    for (const Case& c : cases) {
        changed.clear();
        c.write();
        watch.processEvents();
        EXPECT_EQ(changed.count(), c.seen ? 1 : 0) << c.what;
    }
}

TEST(SelfWritesTest, APathStaysOwnWhileWrittenAndBrieflyAfter) {
    const std::string path = "/music/Album/cover.jpg";
    const double t = 1e12;  // later than any real time, so no pruning in between
    SelfWrites::begin(path, t);
    struct Case {
        std::string path;
        double at;
        bool own;
    };
    // While writing, the path itself counts, and so does the path followed by .tmp- or .part.
    // Another ending, a shorter name or a .tmp- in the folder's name does not.
    const Case whileWriting[] = {
        {path, t + 60, true},  // however long the write takes
        {path + ".tmp-a1B2c3", t, true},
        {path + ".part", t, true},
        {"/music/Album/cover.jpg.bad", t, false},
        {"/music/Album/other.jpg", t, false},
        {"/music/Album/cover", t, false},
        {"/music/Album.tmp-x/cover.jpg", t, false},
    };
    for (const Case& c : whileWriting) EXPECT_EQ(SelfWrites::isOwn(c.path, c.at), c.own) << c.path;
    SelfWrites::end(path, t + 60);
    // The hold counts from end, not begin, and its last instant still belongs to it; a tenth of a
    // second later the path is anyone's.
    EXPECT_TRUE(SelfWrites::isOwn(path, t + 60 + SelfWrites::kHoldSeconds));
    EXPECT_FALSE(SelfWrites::isOwn(path, t + 60 + SelfWrites::kHoldSeconds + 0.1));

    // The program's own folders, for good.
    SelfWrites::ownFolder("/music/Quavel data");
    EXPECT_TRUE(SelfWrites::isOwn("/music/Quavel data/library.sqlite-wal", t + 1e6));
    // A folder's name as mere beginning of another name is not enough; the path must lie inside
    // it.
    EXPECT_FALSE(SelfWrites::isOwn("/music/Quavel data.flac", t));
}
