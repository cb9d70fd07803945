// Recursive inotify watching on real folders. inotify queues an event during
// the system call that causes it, so reading the events right after a file
// operation sees them without waiting.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <filesystem>

#include "Platform/FileWatch.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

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
             fs::rename(outside + "/X", root + "/Existing/X");
             return root + "/Existing/X/Y";
         }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = watch.watchCount();
        const std::string deepest = c.make();
        watch.processEvents();
        EXPECT_EQ(watch.watchCount(), before + c.newWatches);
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
    options.maxWatches = 2;
    FileWatch watch({root}, options);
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
