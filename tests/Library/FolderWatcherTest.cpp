// The watcher's debounce and its fallback to periodic rescans, on a manual
// clock with real inotify events.

#include <gtest/gtest.h>

#include <filesystem>

#include "Library/FolderWatcher.h"
#include "Platform/Clock.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// The watcher gets a pointer to this clock and a callback that counts in changes, so time moves
// only when a test advances it. The default maxWatches of 0 is not a limit of zero: the burst test
// watches several folders without going periodic.
struct FolderWatcherTest : ::testing::Test {
    std::string root = test::makeTempDir("fw");
    ManualClock clock;
    int changes = 0;

    FolderWatcher::Options options(size_t maxWatches = 0) {
        FolderWatcher::Options o;
        o.clock = &clock;
        o.watch.maxWatches = maxWatches;
        return o;
    }
};

}  // namespace

// Events come at 0, 2, 4, 6 and 8 s, each restarting the 3 s wait. The loop ends at 10 s, so
// nothing is due at 10.9 s and the single change comes by 11.1 s.
TEST_F(FolderWatcherTest, ABurstOfEventsGivesOneChangeThreeSecondsAfterTheLast) {
    FolderWatcher watcher({root}, [this] { ++changes; }, options());
    for (int i = 0; i < 5; ++i) {
        fs::create_directories(root + "/Album/CD" + std::to_string(i));
        test::writeFile(root + "/Album/CD" + std::to_string(i) + "/01.flac", "x");
        watcher.fileWatch().processEvents();
        clock.advance(2.0);
        watcher.fireIfDue();
    }
    EXPECT_EQ(changes, 0);
    clock.advance(0.9);
    watcher.fireIfDue();
    EXPECT_EQ(changes, 0);
    clock.advance(0.2);
    watcher.fireIfDue();
    EXPECT_EQ(changes, 1);
    clock.advance(60);
    watcher.fireIfDue();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(watcher.periodic());
}

TEST_F(FolderWatcherTest, OverTheWatchLimitFoldersAreRescannedPeriodically) {
    fs::create_directories(root + "/A");
    fs::create_directories(root + "/B");
    // The root, A and B make three folders against a limit of two. Each full interval then gives
    // one change without a file event.
    FolderWatcher watcher({root}, [this] { ++changes; }, options(2));
    EXPECT_TRUE(watcher.periodic());
    for (int i = 1; i <= 3; ++i) {
        clock.advance(FolderWatcher::kPeriodicRescan);
        watcher.fireIfDue();
        EXPECT_EQ(changes, i);
    }
}
