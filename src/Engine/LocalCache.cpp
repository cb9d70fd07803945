#include "Engine/LocalCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Platform/ConcurrentQueue.h"
#include "Platform/Fnv.h"
#include "Platform/MountInfo.h"
#include "Platform/Paths.h"
#include "Platform/RemotePin.h"
#include "Platform/SelfWrites.h"
#include "Platform/UniqueFd.h"

namespace quavel {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The extension of the path's last component, when it is 1 to 16 ASCII
// letters and digits; "bin" otherwise. A remote path comes from the other
// computer, so nothing else may reach a local file name.
std::string extensionOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return "bin";
    const std::string_view ext = name.substr(dot + 1);
    const bool plain = !ext.empty() && ext.size() <= 16 && std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    return plain ? std::string(ext) : "bin";
}

// The shortest decimal text that reads back as the same double, in plain
// notation, with ".0" when it has no fraction.
std::string secondsText(double seconds) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

timespec timespecOf(double seconds) {
    const double whole = std::floor(seconds);
    return {time_t(whole), long(std::min((seconds - whole) * 1e9, 999999999.0))};
}

// Sets an open file's modification date, keeping its access date.
void setModified(int fd, double seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, timespecOf(seconds)};
    ::futimens(fd, times);
}

struct Entry {
    std::string name;
    int64_t bytes = 0;
    double modified = -HUGE_VAL;  // unreadable: the distant past
};

// The folder's entries with sizes and dates; none when it cannot be listed.
std::optional<std::vector<Entry>> listFolder(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        Entry entry{std::string(name)};
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.bytes = int64_t(st.st_size);
            entry.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return entries;
}

}  // namespace

LocalCache& LocalCache::shared() {
    static LocalCache cache(Paths::cachesDir() + "/stream");
    return cache;
}

LocalCache::LocalCache(std::string folder, const Clock& clock, const Http& http, NetworkTest networkTest,
                       int64_t capBytes, int copyThreads)
    : dir_(std::move(folder)),
      clock_(clock),
      http_(http),
      networkTest_(networkTest ? std::move(networkTest) : NetworkTest([](const std::string& p) { return isNetwork(p); })),
      capBytes_(capBytes),
      queue_(std::make_unique<ConcurrentQueue>("Quavel.cache", copyThreads)) {
    Paths::makeDirs(dir_);
}

LocalCache::~LocalCache() {
    stopping_ = true;
    queue_.reset();  // the queued copies see stopping_ and end at once
}

LocalCache::Mode LocalCache::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void LocalCache::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

LocalCache::RemoteHook LocalCache::remote() const {
    std::lock_guard lock(mutex_);
    return remote_;
}

void LocalCache::setRemote(RemoteHook hook) {
    std::lock_guard lock(mutex_);
    remote_ = std::move(hook);
}

// A download hook is installed and nothing exists at the path here.
bool LocalCache::remoteRule(const std::string& path) const {
    {
        std::lock_guard lock(mutex_);
        if (!remote_) return false;
    }
    return !exists(path);
}

bool LocalCache::decide(const std::string& path, bool remote) const {
    if (remote) return true;
    switch (mode()) {
    case Mode::always: return true;
    case Mode::never: return false;
    case Mode::automatic: return networkTest_(path);
    }
    return false;
}

bool LocalCache::shouldCache(const std::string& path) const { return decide(path, remoteRule(path)); }

// A remote file: "r" + FNV-1a of "remote|<path>". Any other: FNV-1a of
// "<path>|<modification time>|<size>", so a changed source gets a new key.
// Both in upper-case hex, then "." and the extension.
std::optional<LocalCache::Key> LocalCache::key(const std::string& path, bool remote) const {
    const std::string ext = extensionOf(path);
    if (remote) return Key{"r" + fnv1a64HexUpper("remote|" + path) + "." + ext, -1};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const double modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    const std::string text = path + "|" + secondsText(modified) + "|" + std::to_string(int64_t(st.st_size));
    return Key{fnv1a64HexUpper(text) + "." + ext, int64_t(st.st_size)};
}

std::pair<std::string, bool> LocalCache::resolve(const std::string& path) {
    const bool remote = remoteRule(path);
    if (!decide(path, remote)) return {path, false};
    const auto k = key(path, remote);
    if (!k) return {path, false};
    const std::string dest = pathOf(k->name);

    // From here until the answer is given, no eviction pass removes this copy.
    {
        std::lock_guard lock(mutex_);
        resolving_.insert(k->name);
    }
    struct Release {
        LocalCache& cache;
        const std::string& name;
        ~Release() {
            std::lock_guard lock(cache.mutex_);
            cache.resolving_.erase(cache.resolving_.find(name));
        }
    } release{*this, k->name};

    if (exists(dest)) {
        touch(dest);
        return {dest, true};
    }
    startCopy(path, *k, true).wait();
    if (exists(dest)) return {dest, true};
    return {path, false};
}

void LocalCache::prefetch(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const bool remote = remoteRule(path);
        if (!decide(path, remote)) continue;
        const auto k = key(path, remote);
        if (k && !exists(pathOf(k->name))) startCopy(path, *k, false);
    }
}

LocalCache::Done LocalCache::startCopy(const std::string& src, const Key& key, bool wanted) {
    const auto firstPrefetch = [this] {
        return std::find_if(waiting_.begin(), waiting_.end(), [](const Job& j) { return !j.wanted; });
    };
    {
        std::lock_guard lock(mutex_);
        if (const auto it = inflight_.find(key.name); it != inflight_.end()) {
            // Queued as a prefetch and not started: the player waits for it now.
            const auto job = std::find_if(waiting_.begin(), waiting_.end(),
                                          [&](const Job& j) { return j.key.name == key.name; });
            if (wanted && job != waiting_.end() && !job->wanted) {
                Job moved = std::move(*job);
                moved.wanted = true;
                waiting_.erase(job);
                waiting_.insert(firstPrefetch(), std::move(moved));
            }
            return it->second;
        }
        Job job{src, key, std::make_shared<std::promise<void>>(), wanted};
        Done done = job.done->get_future().share();
        inflight_.emplace(key.name, done);
        // Wanted copies keep their order among themselves, ahead of every prefetch.
        waiting_.insert(wanted ? firstPrefetch() : waiting_.end(), std::move(job));
        queue_->async([this] { runNextCopy(); });
        return done;
    }
}

// One task is queued per job, so there is always a job to take.
void LocalCache::runNextCopy() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return;
        job = std::move(waiting_.front());
        waiting_.pop_front();
    }
    if (!stopping_) {
        copy(job.src, job.key);
        // While the key is still in inflight_, so the pass spares the
        // copy just made and a waiting resolve finds the pass over.
        evictIfNeeded();
    }
    {
        std::lock_guard lock(mutex_);
        inflight_.erase(job.key.name);
    }
    job.done->set_value();
}

size_t LocalCache::waitingCopies() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

// Runs on the cache queue.
void LocalCache::copy(const std::string& src, const Key& key) {
    // The cache folder may lie inside a watched music folder.
    const SelfWrites::Scope own(pathOf(key.name));
    if (remoteRule(src)) {
        download(src, key.name);
        return;
    }
    const std::string part = pathOf(key.name) + ".part";
    if (!copyFile(src, part, key.bytes) || ::rename(part.c_str(), pathOf(key.name).c_str()) != 0)
        ::unlink(part.c_str());
}

// Copies src into part in pieces; true when every byte of the size the key
// was made from arrived and part is closed. A source that changed meanwhile
// would otherwise be stored under a key that does not describe it.
bool LocalCache::copyFile(const std::string& src, const std::string& part, int64_t expectedBytes) {
    ::unlink(part.c_str());
    UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out) return false;
    UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return false;
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The kernel moves the bytes without passing them through this process;
    // a source it cannot do that for goes through a buffer.
    bool useSendfile = true;
    std::unique_ptr<char[]> buffer;
    int64_t copied = 0;
    for (;;) {
        if (stopping_) return false;
        if (useSendfile) {
            const ssize_t n = ::sendfile(out.get(), in.get(), nullptr, kPieceBytes);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && copied == 0) {
                useSendfile = false;
                continue;
            }
            if (n < 0) return false;
            if (n == 0) break;
            copied += n;
            continue;
        }
        if (!buffer) buffer.reset(new char[kPieceBytes]);
        const ssize_t n = ::read(in.get(), buffer.get(), kPieceBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!writeAll(out.get(), std::string_view(buffer.get(), size_t(n)))) return false;
        copied += n;
    }
    if (expectedBytes >= 0 && copied != expectedBytes) return false;
    setModified(out.get(), clock_.now());
    return out.close() == 0;
}

// Runs on the cache queue. Only a complete answer with status 200 is stored.
void LocalCache::download(const std::string& src, const std::string& key) {
    const RemoteHook hook = remote();
    if (!hook) return;
    std::optional<Http::Request> request;
    try {
        request = hook(src);
    } catch (...) {
        return;
    }
    if (!request) return;
    const std::string dest = pathOf(key), part = dest + ".part";
    ::unlink(part.c_str());

    RemotePin::handle(*request);
    request->maxBody = size_t(maxBytes);
    // A download request's time-out bounds a stall, not the whole transfer,
    // which for a large file takes far longer.
    if (request->timeout > 0 && !(request->stallTimeout > 0)) request->stallTimeout = request->timeout;
    request->timeout = 0;
    if (!request->cancel) request->cancel = &stopping_;

    UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out) return;
    const Http::Response response =
        http_.receive(*request, [&out](std::string_view piece) { return writeAll(out.get(), piece); });
    bool stored = response.failure == Http::Failure::None && response.status == 200;
    if (stored) setModified(out.get(), clock_.now());
    stored = out.close() == 0 && stored;
    if (!stored || ::rename(part.c_str(), dest.c_str()) != 0) ::unlink(part.c_str());
}

// Runs on the cache queue after every copy. Removes the least recently used
// copies until the folder is within the cap, sparing ".part" files and every
// copy under way (the one just made among them) or being handed out:
// removing one of those would make its resolve fall back to the source after
// a full copy. A single copy above the cap thus stays until a later pass.
void LocalCache::evictIfNeeded() {
    auto entries = listFolder(dir_);
    if (!entries) return;
    std::erase_if(*entries, [](const Entry& e) { return endsWith(e.name, ".part"); });
    int64_t total = 0;
    for (const auto& e : *entries) total += e.bytes;
    if (total <= capBytes_) return;

    std::set<std::string> spared;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, done] : inflight_) spared.insert(name);
        spared.insert(resolving_.begin(), resolving_.end());
    }
    std::stable_sort(entries->begin(), entries->end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    for (const auto& e : *entries) {
        if (total <= capBytes_) break;
        if (spared.count(e.name)) continue;
        struct stat st {};
        const std::string path = pathOf(e.name);
        const int64_t bytes = ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
        ::unlink(path.c_str());
        total -= bytes;
    }
}

void LocalCache::touch(const std::string& path) const {
    const timespec times[2] = {{0, UTIME_OMIT}, timespecOf(clock_.now())};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int64_t LocalCache::usedBytes() const {
    int64_t total = 0;
    for (const auto& e : listFolder(dir_).value_or(std::vector<Entry>{})) total += e.bytes;
    return total;
}

void LocalCache::clear() {
    std::error_code ignored;
    for (const auto& e : listFolder(dir_).value_or(std::vector<Entry>{}))
        std::filesystem::remove_all(pathOf(e.name), ignored);
}

bool LocalCache::isNetwork(const std::string& path) { return isNetwork(path, MountInfo::readText()); }

// The mount of the file's device; for a device mountinfo does not list (a
// btrfs subvolume, for one), the mount with the longest mount point above
// the file's real path.
bool LocalCache::isNetwork(const std::string& path, std::string_view mountInfo) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const auto mounts = MountInfo::parse(mountInfo);
    const std::string device = MountInfo::deviceText(st.st_dev);
    for (const auto& m : mounts)
        if (m.device == device) return MountInfo::isNetworkType(m.fsType);

    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string resolved(real);
    std::free(real);
    const MountInfo::Mount* best = nullptr;
    for (const auto& m : mounts) {
        const std::string& point = m.mountPoint;
        const bool above = point == "/" || (resolved.compare(0, point.size(), point) == 0 &&
                                            (resolved.size() == point.size() || resolved[point.size()] == '/'));
        if (above && (!best || point.size() >= best->mountPoint.size())) best = &m;
    }
    return best && MountInfo::isNetworkType(best->fsType);
}

}  // namespace quavel
