// The rescan cycle with scans the test holds and releases, a manual clock,
// and a mount table written by the test.

#include <QSignalSpy>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "LibraryFixtures.h"
#include "LibraryHarness.h"
#include "Library/FolderAccess.h"
#include "Library/VolumeMonitor.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

struct RescanTest : test::LibraryHarness {
    void SetUp() override {
        LibraryHarness::SetUp();
        fs::create_directories(music);
        db.addFolder(music);
    }
    // The library after its start-up rescan has ended.
    Library& started() {
        held.hold = true;
        Library& lib = make(true);
        EXPECT_TRUE(settle([&] { return held.count() == 1; }));
        held.release();
        EXPECT_TRUE(idle());
        return lib;
    }
};

}  // namespace

TEST_F(RescanTest, RequestsDuringAScanLeadToOneMorePlainRescan) {
    Library& lib = started();
    lib.rescan(true);
    ASSERT_TRUE(settle([&] { return held.count() == 2; }));
    EXPECT_TRUE(held.calls[1].force);
    lib.rescan();
    lib.rescan(true);
    bool thenCalled = false;
    lib.rescan(true, true, [&] { thenCalled = true; });
    lib.reconnect();
    EXPECT_EQ(held.count(), 2u);
    held.release();
    ASSERT_TRUE(settle([&] { return held.count() == 3; }));
    EXPECT_FALSE(held.calls[2].force);  // the force of a waiting request is dropped
    held.release();
    ASSERT_TRUE(idle());
    clock.advance(3600);
    lib.fireTimersIfDue();
    ASSERT_TRUE(idle());
    EXPECT_EQ(held.count(), 3u);
    EXPECT_FALSE(thenCalled);
    EXPECT_TRUE(launches.empty());
}

TEST_F(RescanTest, AScanThatMetUnsettledFilesIsFollowedSixSecondsLater) {
    Library& lib = started();
    held.result.settling = true;
    lib.rescan();
    ASSERT_TRUE(settle([&] { return held.count() == 2; }));
    held.release();
    ASSERT_TRUE(idle());
    held.result.settling = false;  // for the scans that follow
    clock.advance(5.9);
    lib.fireTimersIfDue();
    EXPECT_FALSE(lib.isScanning());
    clock.advance(0.2);
    lib.fireTimersIfDue();
    EXPECT_TRUE(lib.isScanning());
    ASSERT_TRUE(settle([&] { return held.count() == 3; }));
    held.release();
    ASSERT_TRUE(idle());
    clock.advance(60);
    lib.fireTimersIfDue();
    EXPECT_EQ(held.count(), 3u);
}

TEST_F(RescanTest, UnreachableFoldersBecomeUnavailableAndAreNotWalked) {
    const std::string gone = dir + "/Gone";  // a library folder that does not exist
    db.addFolder(gone);
    held.result.unreachable = {music};       // the scan could not walk this one
    Library& lib = started();
    EXPECT_EQ(held.calls[0].folders, std::vector<std::string>{music});
    EXPECT_EQ(held.calls[0].all, (std::vector<std::string>{gone, music}));
    EXPECT_EQ(lib.unavailableFolders(), (std::set<std::string>{gone, music}));
    // Folders found missing before the scan are not watched; one only the scan missed still is.
    ASSERT_NE(lib.watcher(), nullptr);
    EXPECT_EQ(lib.watcher()->paths(), std::vector<std::string>{music});
}

TEST_F(RescanTest, MountsAndUnmountsFromTheMountTable) {
    const std::string disk = dir + "/Disk";
    db.addFolder(disk);  // not there yet
    Library& lib = started();
    ASSERT_EQ(lib.unavailableFolders(), std::set<std::string>{disk});

    test::writeFile(mountInfo, test::readFile(mountInfo) + "40 22 8:17 / " + disk + " rw - ext4 /dev/sdb1 rw\n");
    fs::create_directories(disk);
    lib.volumes().check();
    ASSERT_TRUE(settle([&] { return held.count() == 2; }));
    held.release();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(lib.unavailableFolders().empty());

    // Mounting something while every folder is available starts nothing.
    test::writeFile(mountInfo, test::readFile(mountInfo) + "41 22 8:33 / /media/stick rw - vfat /dev/sdc1 rw\n");
    lib.volumes().check();
    ASSERT_TRUE(idle());
    EXPECT_EQ(held.count(), 2u);

    // Unmounting recomputes the unavailable folders and starts no rescan.
    fs::remove_all(disk);
    QSignalSpy unavailable(&lib, &Library::unavailableFoldersChanged);
    test::writeFile(mountInfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    lib.volumes().check();
    ASSERT_TRUE(settle([&] { return unavailable.count() == 1; }));
    EXPECT_EQ(lib.unavailableFolders(), std::set<std::string>{disk});
    EXPECT_FALSE(lib.isScanning());
    EXPECT_EQ(held.count(), 2u);
}

TEST_F(RescanTest, ReconnectMountsOnlyNetworkSharesOfFoldersStillUnavailable) {
    const std::string nas = dir + "/nas", evil = dir + "/evil", back = dir + "/back";
    for (const auto& f : {nas, evil, back}) db.addFolder(f);
    settings.set("folderRemountURLs", {{nas, "smb://nas.local/M%C3%BAsica"},
                                       {evil, "file:///home/user/run.desktop"},
                                       {back, "nfs://server/export"}});
    Library& lib = started();
    ASSERT_EQ(lib.unavailableFolders(), (std::set<std::string>{back, evil, nas}));
    fs::create_directories(back);  // this one returns by itself
    held.hold = false;
    lib.reconnect();
    ASSERT_TRUE(settle([&] { return !launches.empty(); }));
    EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{
                            {"gio", "mount", "--", "smb://nas.local/M%C3%BAsica"}}));
}

TEST_F(RescanTest, InRemoteModeARescanAsksTheOtherComputerAndCallsThenAtOnce) {
    Library& lib = started();
    lib.useRemote("Estudio");
    bool thenCalled = false;
    lib.rescan(true, std::nullopt, [&] { thenCalled = true; });
    EXPECT_TRUE(thenCalled);
    EXPECT_EQ(remote.refreshes, std::vector<bool>{true});
    EXPECT_FALSE(lib.isScanning());
    EXPECT_EQ(held.count(), 1u);
}

TEST_F(RescanTest, ReindexReadsTheGivenFilesAndReloadsEvenWhenNoneIsReadable) {
    Library& lib = started();
    test::makeFlac(music + "/01.flac", {"TITLE=Nueva"});
    test::writeFile(music + "/broken.mp3", "no audio here");
    bool done = false;
    lib.reindex({music + "/01.flac", music + "/broken.mp3"}, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(lib.tracks().size(), 1u);
    EXPECT_EQ(lib.tracks()[0].title, "Nueva");
    EXPECT_FALSE(lib.isScanning());

    const int64_t revision = lib.revision();
    done = false;
    lib.reindex({music + "/broken.mp3"}, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(lib.revision(), revision + 1);
    EXPECT_EQ(held.count(), 1u);
}

// A scan writing 40 batches of one track, each one waiting for the test to
// let it go on; before each batch it moves the clock by `step` and reports
// ten progress texts ("texto <n>").
struct HeldBatches {
    std::mutex mutex;
    std::condition_variable cv;
    int reached = 0, allowed = 0;  // guarded by mutex

    Library::ScanFunction function(const std::string& music, ManualClock& clock, double step) {
        return [this, music, &clock, step](const auto&, const auto&, LibraryDB& scanDb, bool, const auto& progress,
                                           const auto& batch, const std::atomic<bool>& cancelled) {
            for (int i = 1; i <= 40; ++i) {
                Track t;
                t.path = music + "/" + std::to_string(i) + ".flac";
                scanDb.upsert({t});
                clock.advance(step);
                for (int k = 0; k < 10; ++k) progress("texto " + std::to_string(i * 10 + k));
                batch();
                std::unique_lock lock(mutex);
                reached = i;
                cv.notify_all();
                while (allowed < i && !cancelled.load()) cv.wait_for(lock, std::chrono::milliseconds(10));
            }
            return Scanner::Result{};
        };
    }
    bool reachedBatch(int i) {
        std::lock_guard lock(mutex);
        return reached >= i;
    }
    void allow(int i) {
        std::lock_guard lock(mutex);
        allowed = i;
        cv.notify_all();
    }
};

// A library scanning its first 40 batches with a clock step of none: the
// first batch written and shown.
struct HeldQuickScan : RescanTest {
    HeldBatches batches;
    Library& startHeld() {
        Library::Services s = services(false);
        s.scan = batches.function(music, clock, 0);
        library = std::make_unique<Library>(s);
        EXPECT_TRUE(settle([&] { return batches.reachedBatch(1); }));
        EXPECT_TRUE(reloaded());
        return *library;
    }
};

TEST_F(RescanTest, ScanBatchesReloadTheModelAtDoublingCounts) {
    HeldBatches batches;
    Library::Services s = services(false);
    s.scan = batches.function(music, clock, Library::kScanReloadInterval);
    library = std::make_unique<Library>(s);
    Library& lib = *library;
    // The first batch's reload may share its read with the one the start asked for:
    // whatever of theirs is still waiting ends before counting begins.
    ASSERT_TRUE(settle([&] { return batches.reachedBatch(1) && lib.tracks().size() == 1; }));
    ASSERT_TRUE(reloaded());
    const int64_t base = lib.revision();
    batches.allow(1);
    int64_t reloads = 0;
    for (int i = 2; i <= 40; ++i) {
        ASSERT_TRUE(settle([&] { return batches.reachedBatch(i); }));
        if (i == 2 || i == 4 || i == 8 || i == 16 || i == 32) {
            ++reloads;
            ASSERT_TRUE(settle([&] { return lib.revision() == base + reloads && lib.tracks().size() == size_t(i); }))
                << i;
        }
        batches.allow(i);
    }
    ASSERT_TRUE(settle([&] { return !lib.isScanning(); }));
    ASSERT_TRUE(settle([&] { return lib.tracks().size() == 40; }));
    const int64_t afterScan = lib.revision();
    ASSERT_TRUE(idle());  // one more reload of its own
    EXPECT_EQ(lib.revision(), afterScan + 1);
    EXPECT_LE(afterScan - base, reloads + 1);
}

TEST_F(HeldQuickScan, AScanQuickerThanTheReloadIntervalIsShownOnceAndItsProgressAFewTimesASecond) {
    Library& lib = startHeld();
    ASSERT_FALSE(HasFailure());
    const int64_t base = lib.revision();
    QSignalSpy texts(&lib, &Library::scanStatusChanged);
    for (int i = 2; i <= 40; ++i) {
        batches.allow(i - 1);
        ASSERT_TRUE(settle([&] { return batches.reachedBatch(i); }));
    }
    // Every batch written and 400 texts reported, the scan still running:
    // the only reload is this one, and no text has been shown yet.
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(lib.revision(), base + 1);
    EXPECT_EQ(lib.tracks().size(), 40u);
    EXPECT_EQ(texts.count(), 0);
    // A quarter of a second later the newest text is shown.
    clock.advance(Library::kScanStatusInterval);
    lib.fireTimersIfDue();
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(lib.scanStatus(), "texto 409");
    batches.allow(40);
    ASSERT_TRUE(settle([&] { return !lib.isScanning(); }));
    EXPECT_EQ(lib.scanStatus(), "");
}

// A library that says its scan ended shows every track the scan wrote.
TEST_F(HeldQuickScan, AScanEndsForTheViewsOnlyOnceWhatItWroteIsShown) {
    Library& lib = startHeld();
    ASSERT_FALSE(HasFailure());
    std::vector<size_t> shownAtEnd;
    QObject::connect(&lib, &Library::scanningChanged, [&] {
        if (!lib.isScanning()) shownAtEnd.push_back(lib.tracks().size());
    });
    batches.allow(40);
    ASSERT_TRUE(settle([&] { return !lib.isScanning(); }));
    ASSERT_EQ(shownAtEnd.size(), 1u);
    EXPECT_EQ(shownAtEnd[0], 40u);
    EXPECT_EQ(lib.scanStatus(), "");
}
