#pragma once
// A Library on a database, settings, statistics and playlists of its own in
// a temporary folder, with a manual clock (set a minute after the real time,
// so files made by the test count as settled), a remote client that records
// its calls, and an optional scan that the test holds and releases.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Library/RemoteLibraryClient.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

struct FakeRemote : RemoteLibraryClient {
    std::optional<std::string> name;
    std::vector<bool> refreshes;  // the tracks flag of each call
    std::optional<std::string> storedServerName() const override { return name; }
    void refreshNow(bool tracks) override { refreshes.push_back(tracks); }
};

// Scans that record their arguments and wait until the test lets them end.
struct HeldScan {
    struct Call {
        std::vector<std::string> folders;
        std::vector<std::string> all;
        bool force;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Call> calls;     // guarded by mutex
    int released = 0;            // guarded by mutex: scans allowed to end
    bool hold = false;           // guarded by mutex: false lets every scan end at once
    Scanner::Result result;      // guarded by mutex: what each scan returns

    Library::ScanFunction function() {
        return [this](const auto& folders, const auto& all, LibraryDB&, bool force, const auto&, const auto&,
                      const std::atomic<bool>& cancelled) {
            std::unique_lock lock(mutex);
            calls.push_back({folders, all, force});
            const size_t mine = calls.size();
            cv.notify_all();
            // Polled: the library going away sets `cancelled` without notifying.
            while (hold && released < int(mine) && !cancelled.load()) cv.wait_for(lock, std::chrono::milliseconds(10));
            return result;
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    void release() {
        std::lock_guard lock(mutex);
        ++released;
        cv.notify_all();
    }
};

struct LibraryHarness : ::testing::Test {
    std::string dir = makeTempDir("lib");
    std::string music = dir + "/Music";
    std::string mountInfo = dir + "/mountinfo";
    Settings settings{dir + "/settings.json"};
    ManualClock clock{Clock::system().now() + 60};
    LibraryDB db{dir + "/library.sqlite"};
    PlayStats stats{dir + "/stats.json", clock};
    PlaylistStore playlists{dir + "/playlists.json", clock};
    FakeRemote remote;
    HeldScan held;
    std::vector<std::vector<std::string>> launches;
    std::unique_ptr<Library> library;

    void SetUp() override {
        Settings::setShared(&settings);
        writeFile(mountInfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    }
    void TearDown() override {
        library.reset();
        Settings::setShared(nullptr);
    }

    // useHeldScan: scans go to `held` instead of the real scanner.
    Library::Services services(bool useHeldScan) {
        Library::Services s;
        s.db = &db;
        s.clock = &clock;
        s.stats = &stats;
        s.playlists = &playlists;
        s.remote = &remote;
        if (useHeldScan) s.scan = held.function();
        s.launcher = [this](const std::string& program, const std::vector<std::string>& args) {
            std::vector<std::string> call{program};
            call.insert(call.end(), args.begin(), args.end());
            launches.push_back(call);
            return true;
        };
        s.mountInfoPath = mountInfo;
        s.remoteTracksFile = dir + "/remote-tracks.json";
        return s;
    }
    Library& make(bool useHeldScan = false) {
        library = std::make_unique<Library>(services(useHeldScan));
        return *library;
    }

    // Lets the event loop run until cond holds (fails the test after 20 s).
    static bool settle(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 20000); }
    // Until work posted so far has started, no rescan runs and every reload has been applied.
    bool idle() {
        QCoreApplication::processEvents();
        return settle([&] { return !library->isScanning(); }) && reloaded();
    }
    bool reloaded() {
        bool done = false;
        library->reload([&] { done = true; });
        return settle([&] { return done; });
    }
};

}  // namespace quavel::test
