/*
 * Checks the folder of local copies that playback reads in place of files on network mounts or on
 * a remote host. Most tests build a Sandbox, make a cache from it, and compare the path that
 * resolve returns and the names left in the cache folder. Downloads go to a local HTTP server,
 * which can hold its answers so that a test can look at the cache while a copy is under way. A
 * manual clock sets the dates of the copies, and those decide which ones are evicted.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "Engine/LocalCache.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Fnv.h"
#include "Platform/MountInfo.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using test::LocalHttpServer;
namespace fs = std::filesystem;

namespace {

// A failed ASSERT leaves only this helper. The test is marked as failed but runs on.
void writeFile(const std::string& path, const std::string& bytes) { ASSERT_TRUE(AtomicFile::write(path, bytes)); }

// A missing file gives a marker text, so a comparison fails with a readable message and needs no
// check of its own.
std::string readFile(const std::string& path) { return AtomicFile::read(path).value_or("<missing>"); }

void setModified(const std::string& path, time_t seconds, long nanoseconds = 0) {
    // The first entry is the access time, which is left alone, and the second the modification
    // time.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Whole seconds are exact in a double, so dates set from the manual clock can be compared for
// equality. A file that is not there gives -1.
double modified(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Throws when the folder does not exist, so a test that expects an empty set also needs the folder
// to be there.
std::set<std::string> names(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The cache key of a local file, built here from its description.
std::string localKey(const std::string& path, const std::string& seconds, size_t size, const std::string& ext) {
    // The date is passed as text because its exact decimal form is part of what is hashed. A
    // 17-byte file dated a quarter past the second gives "path|1700000000.25|17".
    return fnv1a64HexUpper(path + "|" + seconds + "|" + std::to_string(size)) + "." + ext;
}

// No date or size goes into this key, since they are not known for a file that is not here. The
// same remote path therefore maps to the same copy whatever the server now holds.
std::string remoteKey(const std::string& path, const std::string& ext) {
    return "r" + fnv1a64HexUpper("remote|" + path) + "." + ext;
}

// A sandbox with a source folder, a cache folder and a cache whose notion of
// "on the network" is: below <root>/net.
struct Sandbox {
    // The members are initialised in the order they are declared, so root has to stay above the
    // paths built from it.
    std::string root = test::makeTempDir("cache");
    std::string src = root + "/net";
    std::string local = root + "/local";
    std::string dir = root + "/stream";
    ManualClock clock{1'800'000'000.0};

    // Only the two source folders are made here. The cache folder is left to the cache or to the
    // test.
    Sandbox() {
        fs::create_directories(src);
        fs::create_directories(local);
    }
    // The cache keeps using the sandbox's clock, as the tests that advance it show, so the sandbox
    // must outlive the cache.
    std::unique_ptr<LocalCache> make(int64_t cap = LocalCache::maxBytes) {
        // The trailing slash keeps a sibling such as "/network" from matching "/net". The lambda
        // holds its own copy of the prefix.
        const std::string net = src + "/";
        return std::make_unique<LocalCache>(
            dir, clock, Http::shared(), [net](const std::string& p) { return p.rfind(net, 0) == 0; }, cap);
    }
};

// A hook that asks the server for /file?path=<path> with the pairing cookie.
LocalCache::RemoteHook hookFor(const LocalHttpServer& server) {
    // The server is captured by reference, so the hook may only run while that server lives.
    return [&server](const std::string& path) -> std::optional<Http::Request> {
        Http::Request request;
        request.url = server.url("/file?path=" + path);
        request.headers = {{"Cookie", "quavel_remote=pairing"}};
        request.timeout = 60;
        return request;
    };
}

// A server that answers "/file" requests with body once opened, and holds
// every request until then.
struct GatedServer {
    // The server is declared last: its handler uses the mutex, the condition and the flag, which
    // are thus built before the first request can arrive and destroyed after the server is gone.
    std::mutex mutex;
    std::condition_variable cv;
    bool isOpen = false;
    LocalHttpServer server;

    explicit GatedServer(std::string body)
        : server([this, body](const auto&) {
              std::unique_lock lock(mutex);
              // The predicate covers requests that come after the gate was opened. They find the
              // flag set and are answered at once.
              cv.wait(lock, [&] { return isOpen; });
              return LocalHttpServer::Reply{LocalHttpServer::response(200, body)};
          }) {}
    void open() {
        {
            // The flag changes under the mutex, so a handler cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        // Several requests may be held at the same time, and one opening has to let them all go.
        cv.notify_all();
    }
};

// Reads the state letter of a thread of this process, '?' when it cannot be read. The thread's
// name stands in parentheses and may itself contain a ')', so the last one is searched: in "12 (a)
// b) S 1" the state is two characters after it, 'S'.
char threadState(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

}  // namespace

// Runs the decision alone through each combination in the table. Nothing is copied until the end,
// where a local file in automatic mode must pass through untouched.
TEST(LocalCache, TheDecisionFollowsModeNetworkAndTheRemoteRule) {
    Sandbox box;
    auto cache = box.make();
    const std::string local = box.local + "/a.flac", network = box.src + "/b.flac", missing = box.src + "/gone.flac";
    writeFile(local, "local");
    writeFile(network, "network");
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(404, "")}; });

    struct Case {
        LocalCache::Mode mode;
        bool hook;
        std::string path;
        bool cache;
    };
    using M = LocalCache::Mode;
    const Case cases[] = {
        {M::automatic, false, local, false},   {M::automatic, false, network, true},
        {M::automatic, false, missing, true},  // on the network, yet without a key: resolve gives it back
        {M::always, false, local, true},       {M::never, false, network, false},
        {M::never, true, missing, true},       // the remote rule comes first
        {M::never, true, network, false},      // a file that exists here is never downloaded
        {M::automatic, true, local, false},
    };
    for (const auto& c : cases) {
        cache->setMode(c.mode);
        cache->setRemote(c.hook ? hookFor(server) : nullptr);
        EXPECT_EQ(cache->shouldCache(c.path), c.cache) << rawValue(c.mode) << " hook " << c.hook << " " << c.path;
    }

    // A local file in automatic mode comes back as it is, and nothing is made.
    cache->setRemote(nullptr);
    cache->setMode(M::automatic);
    EXPECT_EQ(cache->resolve(local), std::make_pair(local, false));
    cache->prefetch({local});
    // The cache is destroyed before the folder is listed, so a copy that was started by mistake is
    // no longer at work while the names are read.
    cache.reset();
    EXPECT_TRUE(names(box.dir).empty());
}

TEST(LocalCache, CopiesUnderAKeyOfPathDateAndSize) {
    Sandbox box;
    auto cache = box.make();
    struct Case {
        std::string name;
        time_t seconds;
        long nanoseconds;
        std::string secondsText;
        std::string ext;
    };
    // The fraction loses its trailing zeros, but a whole second keeps ".0". The extension keeps
    // its case. It is replaced by "bin" when there is none, when it has an odd character, when it
    // is too long (17 letters here) or when the name only begins with a dot.
    const Case cases[] = {
        {"a.flac", 1'700'000'000, 0, "1700000000.0", "flac"},
        {"b.FLAC", 1'700'000'000, 250'000'000, "1700000000.25", "FLAC"},
        {"no extension", 1'600'000'000, 500'000'000, "1600000000.5", "bin"},
        {"odd.fl$c", 5, 0, "5.0", "bin"},
        {"long.abcdefghijklmnopq", 5, 0, "5.0", "bin"},
        {".hidden", 5, 0, "5.0", "bin"},
    };
    for (const auto& c : cases) {
        const std::string path = box.src + "/" + c.name;
        const std::string content = "content of " + c.name;
        writeFile(path, content);
        setModified(path, c.seconds, c.nanoseconds);
        const std::string expected = box.dir + "/" + localKey(path, c.secondsText, content.size(), c.ext);
        EXPECT_EQ(cache->resolve(path), std::make_pair(expected, true)) << c.name;
        EXPECT_EQ(readFile(expected), content) << c.name;
        // The copy gets the clock's date and not the source's, because eviction goes by when a
        // copy was last used.
        EXPECT_EQ(modified(expected), box.clock.now()) << c.name;  // written now
    }
    EXPECT_EQ(names(box.dir).size(), std::size(cases));  // no ".part" left behind

    // Found again: the same copy, its date renewed.
    const std::string path = box.src + "/a.flac";
    const auto first = cache->resolve(path);
    // Moves the clock on so that a renewed date differs from the first one. With the clock still,
    // a missing renewal would go unseen.
    box.clock.advance(60);
    EXPECT_EQ(cache->resolve(path), first);
    EXPECT_EQ(modified(first.first), box.clock.now());

    // A changed source gets a new key and is copied again; the old copy stays.
    writeFile(path, "new content");
    // Both the size and the date now differ from the first version. The cache does not look for
    // copies of earlier versions, so those go only by eviction or by clear.
    setModified(path, 1'700'000'100);
    const auto second = cache->resolve(path);
    EXPECT_TRUE(second.second);
    EXPECT_NE(second.first, first.first);
    EXPECT_EQ(readFile(second.first), "new content");
    EXPECT_TRUE(fs::exists(first.first));

    // Without a readable source there is no key and no copy.
    EXPECT_EQ(cache->resolve(box.src + "/absent.flac"), std::make_pair(box.src + "/absent.flac", false));
}

TEST(LocalCache, CopiesFilesOfSeveralPiecesFromTheSameOrAnotherFileSystem) {
    // Two full pieces and a short one of 123 bytes, so the copy loop has to go round several times
    // and finish on a partial piece.
    std::string content(2 * LocalCache::kPieceBytes + 123, '\0');
    // Overwrites the zeros with a changing pattern, so a stretch left unwritten in the copy does
    // not compare equal.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char((i * 2654435761u) >> 13);
    Sandbox box;
    auto cache = box.make();
    cache->setMode(LocalCache::Mode::always);
    std::vector<std::string> folders{box.local};
    const std::string shm = "/dev/shm/quavel-cache-test-" + std::to_string(::getpid());
    // True only when the folder was newly made. A folder that is already there is not used, and
    // the count at the end then fails.
    if (fs::create_directories(shm)) folders.push_back(shm);
    for (const auto& folder : folders) {
        const std::string path = folder + "/big.wav";
        writeFile(path, content);
        const auto [copy, cached] = cache->resolve(path);
        EXPECT_TRUE(cached) << folder;
        // Compared as a bool because EXPECT_EQ would print both contents, whole pieces of binary
        // data, on a failure.
        EXPECT_TRUE(readFile(copy) == content) << folder;
    }
    // This folder lies outside the test's temporary folder, so it has to be removed here.
    fs::remove_all(shm);
    EXPECT_EQ(folders.size(), 2u) << "no tmpfs at /dev/shm: only one file system was tried";
}

TEST(LocalCache, DownloadsAreStoredOnlyWhenCompleteWithStatus200) {
    struct Case {
        const char* name;
        std::string raw;
        bool stored;
    };
    const std::string body(200000, 'd');
    // 206 is a success but not a whole file, so it is not stored. "cut short" promises 200001
    // bytes and sends 200000, and "broken chunks" ends without the closing chunk of size 0.
    const Case cases[] = {
        {"complete", LocalHttpServer::response(200, body), true},
        {"not found", LocalHttpServer::response(404, "no such track"), false},
        {"other success", LocalHttpServer::response(206, body), false},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 200001\r\n\r\n" + body, false},
        {"broken chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", false},
    };
    for (const auto& c : cases) {
        // A new sandbox for each case: the path, and so the key, is the same in all of them, and a
        // copy stored by one case would answer the next without a request.
        Sandbox box;
        auto cache = box.make();
        // The mode forbids copies, yet the download goes ahead: the remote rule is looked at
        // before the mode.
        cache->setMode(LocalCache::Mode::never);
        LocalHttpServer server([&](const auto&) { return LocalHttpServer::Reply{c.raw}; });
        cache->setRemote(hookFor(server));
        const std::string path = "/Users/other/Music/track.dsf";
        const std::string expected = box.dir + "/" + remoteKey(path, "dsf");
        EXPECT_EQ(cache->resolve(path), c.stored ? std::make_pair(expected, true) : std::make_pair(path, false))
            << c.name;
        // On a failure the folder has to be quite empty, which also rules out a ".part" file.
        EXPECT_EQ(names(box.dir), c.stored ? std::set<std::string>{remoteKey(path, "dsf")} : std::set<std::string>{})
            << c.name;
        if (c.stored) {
            EXPECT_EQ(readFile(expected), body);
        }
        // Exactly one request, so a failed download is not tried again within the same resolve.
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0].target, "/file?path=" + path) << c.name;
        EXPECT_EQ(server.requests()[0].header("Cookie"), "quavel_remote=pairing") << c.name;
    }
}

TEST(LocalCache, AHookWithoutARequestDownloadsNothing) {
    Sandbox box;
    auto cache = box.make();
    // The hook may decline a path. shouldCache still says yes because it goes by the hook being
    // set, and resolve then hands back the path it was given.
    cache->setRemote([](const std::string&) -> std::optional<Http::Request> { return std::nullopt; });
    EXPECT_TRUE(cache->shouldCache("/elsewhere/x.flac"));
    EXPECT_EQ(cache->resolve("/elsewhere/x.flac"), std::make_pair(std::string("/elsewhere/x.flac"), false));
    // An exception from the hook must not leave resolve. It counts as a failed copy.
    cache->setRemote([](const std::string&) -> std::optional<Http::Request> { throw std::runtime_error("no"); });
    EXPECT_EQ(cache->resolve("/elsewhere/x.flac").second, false);
    EXPECT_TRUE(names(box.dir).empty());
}

TEST(LocalCache, ConcurrentResolvesOfOneSourceShareOneCopy) {
    Sandbox box;
    auto cache = box.make();
    GatedServer gate("remote bytes");
    LocalHttpServer& server = gate.server;
    cache->setRemote(hookFor(server));

    const std::string path = "/remote/one.flac";
    std::pair<std::string, bool> results[2];
    // 0 stands for a thread that has not started yet. The loop below waits for the real id before
    // it looks up the state.
    std::atomic<pid_t> tids[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // The kernel's thread id, which is the name of the thread's folder under
            // /proc/self/task. std::thread::id would not serve there.
            tids[i] = pid_t(::syscall(SYS_gettid));
            results[i] = cache->resolve(path);
        });
    // Both callers asleep (waiting for the copy) before the server answers.
    ASSERT_TRUE(server.waitForRequests(1));
    // Were the gate opened earlier, the first caller could finish before the second one asked. The
    // second would then just find the stored copy, and the sharing would not be tested.
    for (auto& tid : tids) {
        while (tid == 0 || threadState(tid) != 'S') std::this_thread::yield();
    }
    gate.open();
    for (auto& t : threads) t.join();

    // One request for two callers is the proof that the second waited for the first one's copy.
    EXPECT_EQ(server.requests().size(), 1u);
    const std::string expected = box.dir + "/" + remoteKey(path, "flac");
    EXPECT_EQ(results[0], std::make_pair(expected, true));
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(readFile(expected), "remote bytes");
}

TEST(LocalCache, ACopyUnderWayBlocksNoOtherCaller) {
    Sandbox box;
    auto cache = box.make();
    GatedServer gate("slow");
    LocalHttpServer& server = gate.server;
    cache->setRemote(hookFor(server));
    // prefetch returns at once. When the request has reached the server, the copy is known to be
    // under way and held there.
    cache->prefetch({"/remote/slow.flac"});
    ASSERT_TRUE(server.waitForRequests(1));

    // The download hangs; everything else goes on.
    cache->setMode(LocalCache::Mode::always);
    const std::string other = box.local + "/other.flac";
    writeFile(other, "quick");
    const auto [copy, cached] = cache->resolve(other);
    EXPECT_TRUE(cached);
    // The 5 bytes of "quick" and nothing else, since the held download has received no data yet.
    EXPECT_EQ(cache->usedBytes(), 5);
    EXPECT_TRUE(cache->shouldCache("/remote/slow.flac"));
    gate.open();
    // The prefetch started above is still running or just done, and resolve waits for it or finds
    // its copy.
    EXPECT_TRUE(cache->resolve("/remote/slow.flac").second);
}

TEST(LocalCache, TheCopyThePlayerWaitsForGoesAheadOfPrefetches) {
    Sandbox box;
    const std::string net = box.src + "/";
    // Built by hand because make() has no argument for the number of copy threads. With a single
    // thread the copies run one by one, so the order of the requests shows the order of the queue.
    LocalCache cache(box.dir, box.clock, Http::shared(), [net](const std::string& p) { return p.rfind(net, 0) == 0; },
                     LocalCache::maxBytes, /*copyThreads=*/1);
    GatedServer gate("bytes");
    LocalHttpServer& server = gate.server;
    cache.setRemote(hookFor(server));
    // The one copy thread is busy; three prefetches wait behind it.
    cache.prefetch({"/remote/busy.flac"});
    // The busy copy must have left the queue before the others are added. Otherwise four would be
    // waiting, and their order would not be fixed.
    ASSERT_TRUE(server.waitForRequests(1));
    cache.prefetch({"/remote/p1.flac", "/remote/p2.flac", "/remote/soon.flac"});
    ASSERT_EQ(cache.waitingCopies(), 3u);

    // The player asks for a track nobody fetches yet, then for one queued as a prefetch.
    const auto waitFor = [&cache](const std::string& path) {
        // The thread refers to this local only to store its id, and the loop below cannot end
        // before that. The function therefore never returns while the thread still needs it.
        std::atomic<pid_t> tid{0};
        std::thread player([&cache, &tid, path] {
            tid = pid_t(::syscall(SYS_gettid));
            EXPECT_TRUE(cache.resolve(path).second) << path;
        });
        while (tid == 0 || threadState(tid) != 'S') std::this_thread::yield();
        return player;
    };
    // Each call returns only once its thread sleeps in resolve, so "now" is queued before "soon".
    std::thread now = waitFor("/remote/now.flac");
    std::thread soon = waitFor("/remote/soon.flac");
    gate.open();
    now.join();
    soon.join();

    // Nobody waits for p1 and p2, so joining the two players does not mean that their requests
    // have been sent.
    ASSERT_TRUE(server.waitForRequests(5));
    std::vector<std::string> order;
    for (const auto& r : server.requests()) order.push_back(r.target);
    // "soon" was queued last of the prefetches and overtakes p1 and p2 once a player waits for it,
    // but it stays behind "now", which was asked for earlier.
    const std::vector<std::string> expected{"/file?path=/remote/busy.flac", "/file?path=/remote/now.flac",
                                            "/file?path=/remote/soon.flac", "/file?path=/remote/p1.flac",
                                            "/file?path=/remote/p2.flac"};
    EXPECT_EQ(order, expected);
}

TEST(LocalCache, DownloadsKeepTheNormalCertificateChecksUnlessTheRequestIsPinned) {
    Sandbox box;
    auto cache = box.make();
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "tls")}; },
                           /*tls=*/true);
    // Captured by reference, so setting it later changes the next request without a new hook. It
    // starts empty, which means no pin.
    std::function<bool(std::string_view)> pin;
    cache->setRemote([&](const std::string& path) -> std::optional<Http::Request> {
        Http::Request request;
        request.url = server.url("/file?path=" + path);
        request.pin = pin;
        return request;
    });
    // A self-signed certificate: refused by the normal checks.
    EXPECT_FALSE(cache->resolve("/remote/a.flac").second);
    EXPECT_TRUE(names(box.dir).empty());
    // Accepted when the request carries the matching fingerprint.
    pin = [&](std::string_view sha256) { return sha256 == server.certificateSha256(); };
    // The same path again: the refused attempt must leave nothing behind that keeps a later one
    // from succeeding.
    EXPECT_TRUE(cache->resolve("/remote/a.flac").second);
}

TEST(LocalCache, EvictionRemovesTheOldestCopiesOnlyAboveTheCap) {
    // Three older copies of 40, 30 and 20 bytes, a leftover ".part" that is
    // neither counted nor removed, and a new copy of `added` bytes.
    struct Case {
        int added;
        std::set<std::string> left;
    };
    // The old copies make 90 bytes under a cap of 100. Adding 11 gives 101, and without A (40) 61
    // remain. Adding 50 gives 140, and without A exactly 100, which is allowed. Adding 71 gives
    // 161, then 121 without A and 91 without B, so only C stays.
    const Case cases[] = {
        {10, {"A.flac", "B.flac", "C.flac"}},  // exactly the cap
        {11, {"B.flac", "C.flac"}},             // one byte more: only the oldest goes
        {50, {"B.flac", "C.flac"}},
        {71, {"C.flac"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        auto cache = box.make(100);
        cache->setMode(LocalCache::Mode::always);
        fs::create_directories(box.dir);
        // Written in neither the order of age nor of name, so eviction has to go by the dates set
        // below.
        const std::pair<const char*, int> olds[] = {{"C.flac", 20}, {"A.flac", 40}, {"B.flac", 30}};
        for (const auto& [name, size] : olds) writeFile(box.dir + "/" + name, std::string(size_t(size), 'o'));
        setModified(box.dir + "/A.flac", 1'000);
        setModified(box.dir + "/B.flac", 2'000);
        setModified(box.dir + "/C.flac", 3'000);
        // Five times the cap by itself: if it were counted, even the first case would lose its old
        // copies.
        writeFile(box.dir + "/X.flac.part", std::string(500, 'p'));

        const std::string path = box.local + "/new.flac";
        writeFile(path, std::string(size_t(c.added), 'n'));
        const auto [copy, cached] = cache->resolve(path);
        ASSERT_TRUE(cached);
        auto expected = c.left;
        // The table names only the older copies that stay. The new copy and the leftover are
        // expected in each case.
        expected.insert({fs::path(copy).filename().string(), "X.flac.part"});
        EXPECT_EQ(names(box.dir), expected) << c.added;
    }
}

TEST(LocalCache, EvictionSparesTheCopyJustMade) {
    // A copy larger than the cap by itself, and a copy older than all the others.
    struct Case {
        const char* name;
        int added;
        time_t othersModified;
        std::set<std::string> left;
    };
    // 150 bytes stay above the cap even when A and B are gone, and the new copy is kept all the
    // same. In the second case the others are dated after the sandbox's clock, so the new copy is
    // the oldest. The total is 120, and removing A, the older of the other two, brings it to 90.
    const Case cases[] = {
        {"larger than the cap", 150, 1'000, {}},
        {"oldest of all", 60, 1'900'000'000, {"B.flac"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        auto cache = box.make(100);
        cache->setMode(LocalCache::Mode::always);
        fs::create_directories(box.dir);
        writeFile(box.dir + "/A.flac", std::string(30, 'a'));
        writeFile(box.dir + "/B.flac", std::string(30, 'b'));
        setModified(box.dir + "/A.flac", c.othersModified);
        setModified(box.dir + "/B.flac", c.othersModified + 1);

        const std::string path = box.local + "/new.flac";
        writeFile(path, std::string(size_t(c.added), 'n'));
        const auto [copy, cached] = cache->resolve(path);
        EXPECT_TRUE(cached) << c.name;
        EXPECT_EQ(readFile(copy), std::string(size_t(c.added), 'n')) << c.name;
        auto expected = c.left;
        expected.insert(fs::path(copy).filename().string());
        EXPECT_EQ(names(box.dir), expected) << c.name;
    }
}

// Follows one copy through its size on disk, a clear while it is being read, and its return under
// the same name.
TEST(LocalCache, UsedBytesCountsPartFilesAndClearEmptiesTheFolder) {
    Sandbox box;
    auto cache = box.make();
    cache->setMode(LocalCache::Mode::always);
    const std::string path = box.local + "/song.wav";
    writeFile(path, std::string(1000, 's'));
    const auto [copy, cached] = cache->resolve(path);
    ASSERT_TRUE(cached);
    writeFile(box.dir + "/LEFT.flac.part", std::string(234, 'p'));
    // 1000 bytes of the copy and 234 of the leftover. Eviction leaves ".part" files out of its
    // sum, but the size reported here includes them.
    EXPECT_EQ(cache->usedBytes(), 1234);

    // Cleared while a decoder still reads the copy: the reader keeps its
    // data, and the next resolve copies the source again.
    const int reading = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(reading, 0);
    cache->clear();
    EXPECT_TRUE(names(box.dir).empty());
    EXPECT_EQ(cache->usedBytes(), 0);
    char byte = 0;
    // Linux keeps the data of a deleted file while a descriptor is open, so a clear during
    // playback does not cut the track off.
    EXPECT_EQ(::read(reading, &byte, 1), 1);
    ::close(reading);
    // The source has not changed, so its key and the path of the copy are the same as before.
    EXPECT_EQ(cache->resolve(path), std::make_pair(copy, true));
    EXPECT_EQ(readFile(copy), std::string(1000, 's'));
}

TEST(LocalCache, PrefetchStartsCopiesWithoutWaitingAndLeavesExistingOnes) {
    Sandbox box;
    auto cache = box.make();
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "far")}; });
    cache->setRemote(hookFor(server));
    const std::string a = box.src + "/a.flac", local = box.local + "/c.flac", remote = "/remote/b.flac";
    writeFile(a, "near");
    writeFile(local, "here");
    const auto first = cache->resolve(a);
    // Time passes so that a renewal by the prefetch would show in the date checked at the end.
    box.clock.advance(100);

    // One path that already has a copy, one to download, and one local file that automatic mode
    // does not copy.
    cache->prefetch({a, remote, local});
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(cache->resolve(remote), std::make_pair(box.dir + "/" + remoteKey(remote, "flac"), true));
    // The resolve joined the prefetch or found its copy, and did not ask the server a second time.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(names(box.dir), (std::set<std::string>{fs::path(first.first).filename().string(), remoteKey(remote, "flac")}));
    // Only resolve counts as a use. If a prefetch renewed the date, tracks that were merely queued
    // would outlive played ones in an eviction.
    EXPECT_EQ(modified(first.first), box.clock.now() - 100);  // not renewed
}

TEST(LocalCache, DestroyingTheCacheEndsAStalledDownloadWithoutAPart) {
    Sandbox box;
    auto cache = box.make();
    LocalHttpServer server([](const auto&) {
        // Promises 100000 bytes, sends 9 and then stalls, so the download can neither finish nor
        // fail by itself for a while.
        return LocalHttpServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nbeginning", true};
    });
    cache->setRemote(hookFor(server));
    cache->prefetch({"/remote/slow.flac"});
    ASSERT_TRUE(server.waitForRequests(1));
    // Has to stop the transfer and remove what was received. Waiting for the server instead would
    // hold the program up when it quits.
    cache.reset();
    EXPECT_TRUE(names(box.dir).empty());
}

TEST(LocalCache, IsNetworkReadsTheFileSystemTypeOfTheFilesMount) {
    const std::string dir = test::makeTempDir("mnt");
    const std::string file = dir + "/x.flac";
    writeFile(file, "x");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The device number in the form the mount table uses, so the made-up lines can name the very
    // device the file is on.
    const std::string device = MountInfo::deviceText(st.st_dev);
    // One line in the layout of /proc/self/mountinfo. The file system type is the first word after
    // the lone "-", because the number of optional fields before it can vary.
    auto line = [](const std::string& dev, const std::string& point, const std::string& type) {
        return "36 1 " + dev + " / " + point + " rw,relatime shared:1 - " + type + " src rw\n";
    };
    struct Case {
        std::string mountInfo;
        bool network;
    };
    // The first rows find the mount by device number. Where that number is not listed, the nearest
    // mount point above the file counts, compared by whole path parts: dir + "x" and "x.flac2"
    // share the beginning of the text but do not contain the file, so "/" decides. An empty table
    // means not on the network.
    const Case cases[] = {
        {line(device, "/", "nfs4"), true},
        {line(device, "/", "cifs"), true},
        {line(device, "/", "smb3"), true},
        {line(device, "/", "fuse.sshfs"), true},
        {line(device, "/", "fuse.gvfsd-fuse"), true},
        {line(device, "/", "ext4"), false},
        {line(device, "/", "fuseblk"), false},
        {line(device, "/", "tmpfs"), false},
        // The file's device is not listed: the mount point above its real path decides.
        {line("0:999", "/", "ext4") + line("0:998", dir, "nfs"), true},
        {line("0:999", "/", "nfs") + line("0:998", dir + "x", "ext4"), true},
        {line("0:999", "/", "ext4") + line("0:998", dir + "/x.flac2", "nfs"), false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalCache::isNetwork(file, c.mountInfo), c.network) << c.mountInfo;
    // A file that does not exist has no device to look up, so the answer is no even where the
    // table names a network mount.
    EXPECT_FALSE(LocalCache::isNetwork(dir + "/missing", line(device, "/", "nfs4")));
    EXPECT_FALSE(LocalCache::isNetwork(file));  // the test folder is on a local disk
}
