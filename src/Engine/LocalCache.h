#pragma once
// Local copies of audio files, so that playback never depends on a slow or
// interrupted network volume, and the tracks of another computer's library
// are fetched before they are played. A file is copied whole into the cache
// folder before the decoder opens it.
//
// The folder holds one file per cached source, named by its cache key, and
// while a copy runs one "<key>.part" file; nothing else. Every call is
// thread-safe. The lock is never held during file operations, downloads or
// waits, so a long copy blocks only the callers that wait for that source.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Records/EngineTypes.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"

namespace quavel {

class ConcurrentQueue;

class LocalCache {
public:
    using Mode = LocalCacheMode;
    // Given the path of a file that is not on this computer, the request that
    // downloads it, or none. Called on the cache's threads.
    using RemoteHook = std::function<std::optional<Http::Request>(const std::string& path)>;
    // Whether a path lies on a volume that is not local (isNetwork by default).
    using NetworkTest = std::function<bool(const std::string& path)>;

    static constexpr int64_t maxBytes = 4294967296;  // 4 GiB
    static constexpr size_t kPieceBytes = size_t(8) << 20;
    static constexpr int kCopyThreads = 4;

    // The process-wide cache in Paths::cachesDir()/stream, made on first use.
    static LocalCache& shared();

    // folder is created with its parents (a failure is ignored). capBytes
    // replaces maxBytes for tests. The copies take their dates from clock.
    // copyThreads: how many copies run at once.
    explicit LocalCache(std::string folder, const Clock& clock = Clock::system(), const Http& http = Http::shared(),
                        NetworkTest networkTest = {}, int64_t capBytes = maxBytes, int copyThreads = kCopyThreads);
    // Stops the copies under way (their ".part" files are removed) and waits
    // for them. No call may be running or waiting when the cache is destroyed.
    ~LocalCache();
    LocalCache(const LocalCache&) = delete;
    LocalCache& operator=(const LocalCache&) = delete;

    Mode mode() const;
    void setMode(Mode mode);  // Mode::automatic at creation
    RemoteHook remote() const;
    void setRemote(RemoteHook hook);  // none at creation; an empty function removes it

    const std::string& folder() const { return dir_; }

    // Yes for a path that is missing here while a download hook is installed;
    // otherwise always: yes, never: no, automatic: whether it is on the network.
    bool shouldCache(const std::string& path) const;
    // The cache copy of path and true, once it is there (copying or
    // downloading it first, without a time limit); path and false when it is
    // not cached or the copy failed. Its copy goes ahead of every prefetch
    // copy that has not started yet, also when it was queued as one.
    std::pair<std::string, bool> resolve(const std::string& path);
    // Starts copies of those paths that are to be cached and are not yet,
    // without waiting.
    void prefetch(const std::vector<std::string>& paths);
    // Copies queued that have not started yet.
    size_t waitingCopies() const;
    // Total size of the files in the folder, ".part" files included.
    int64_t usedBytes() const;
    // Deletes everything in the folder. Copies under way go on and may store
    // their file afterwards.
    void clear();

    // True when the file's volume is known not to be local, by the file
    // system type /proc/self/mountinfo gives for it. Unreadable: false.
    static bool isNetwork(const std::string& path);
    // The same against the given mountinfo text.
    static bool isNetwork(const std::string& path, std::string_view mountInfo);

private:
    using Done = std::shared_future<void>;
    struct Key {
        std::string name;     // the cache file's name
        int64_t bytes = -1;   // the source's size; -1 for a download
    };
    struct Job {
        std::string src;
        Key key;
        std::shared_ptr<std::promise<void>> done;
        bool wanted = false;  // a player waits for it
    };

    bool remoteRule(const std::string& path) const;
    bool decide(const std::string& path, bool remote) const;
    std::optional<Key> key(const std::string& path, bool remote) const;
    // wanted: resolve() waits for it, so it goes ahead of the prefetches.
    Done startCopy(const std::string& src, const Key& key, bool wanted);
    // Runs on the cache queue: the first waiting job.
    void runNextCopy();
    void copy(const std::string& src, const Key& key);
    bool copyFile(const std::string& src, const std::string& part, int64_t expectedBytes);
    void download(const std::string& src, const std::string& key);
    void evictIfNeeded();
    void touch(const std::string& path) const;
    std::string pathOf(const std::string& name) const { return dir_ + "/" + name; }

    const std::string dir_;
    const Clock& clock_;
    const Http& http_;
    const NetworkTest networkTest_;
    const int64_t capBytes_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    Mode mode_ = Mode::automatic;         // guarded by mutex_
    RemoteHook remote_;                   // guarded by mutex_
    std::map<std::string, Done> inflight_;  // copies waiting or under way by key; guarded by mutex_
    std::deque<Job> waiting_;               // not started, wanted ones first; guarded by mutex_
    std::multiset<std::string> resolving_;  // keys resolve() is returning; guarded by mutex_

    // Last member: destroyed first, so no copy outlives what it uses.
    std::unique_ptr<ConcurrentQueue> queue_;
};

}  // namespace quavel
