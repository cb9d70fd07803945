/*
 * Keeps a map from inotify descriptors to folder paths in step with the watched trees. The
 * constructor opens inotify, ties its descriptor to the event loop and adds each root. From then
 * on processEvents() drains the queue, adds or drops subtrees as folders come and go, and emits
 * changed() at most once per call.
 */
#include "Platform/FileWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "Platform/SelfWrites.h"

#include <cerrno>
#include <cstring>

namespace quavel {

namespace {

constexpr uint32_t kFileEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string join(const std::string& dir, const char* name) {
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

FileWatch::FileWatch(const std::vector<std::string>& roots, Options options, QObject* parent)
    : QObject(parent), options_(options), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_) {
        // EMFILE: the user's inotify instances are all taken.
        reachLimit();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FileWatch::processEvents);
    for (const auto& root : roots) addTree(root);
}

FileWatch::~FileWatch() = default;

// A limit met in the constructor is signalled before a caller can connect to limitHit(), so
// limitReached() has to be read after construction.
void FileWatch::reachLimit() {
    if (limitReached_) return;
    limitReached_ = true;
    emit limitHit();
}

bool FileWatch::addWatch(const std::string& dir, bool isRoot) {
    if (options_.maxWatches && paths_.size() >= options_.maxWatches) {
        reachLimit();
        return false;
    }
    // A root may itself be a symbolic link to a folder; below it links are refused, which also
    // keeps the walk out of link cycles.
    const uint32_t mask = kFileEvents | IN_ONLYDIR | (isRoot ? 0 : IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(fd_.get(), dir.c_str(), mask);
    if (wd < 0) {
        // ENOSPC means the user's inotify watches are used up; other errors, such as a folder
        // already gone, cost only this folder.
        if (errno == ENOSPC) reachLimit();
        return false;
    }
    paths_[wd] = dir;  // the same folder watched again keeps its descriptor
    return true;
}

void FileWatch::addTree(const std::string& root) {
    std::vector<std::pair<std::string, bool>> stack{{root, true}};
    while (!stack.empty()) {
        auto [dir, isRoot] = std::move(stack.back());
        stack.pop_back();
        // Watch before listing, so a subfolder made in between is seen either way.
        if (!addWatch(dir, isRoot)) {
            if (limitReached_) return;
            continue;
        }
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            bool isDir = e->d_type == DT_DIR;
            // Some file systems do not report the type in the listing, so it is looked up, without
            // following a link.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) stack.emplace_back(join(dir, e->d_name), false);
        }
        ::closedir(d);
    }
}

void FileWatch::removeTree(const std::string& dir) {
    // The slash keeps "/m/ab" watched when "/m/a" is removed.
    const std::string under = dir + "/";
    for (auto it = paths_.begin(); it != paths_.end();) {
        if (it->second == dir || it->second.compare(0, under.size(), under) == 0) {
            ::inotify_rm_watch(fd_.get(), it->first);
            it = paths_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileWatch::processEvents() {
    if (!fd_) return;
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t pos = 0; pos < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + pos);
            // Records vary in size, as len counts the name and its padding; moving on here lets
            // each continue below go straight to the next record.
            pos += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                any = true;  // events were lost; a rescan covers them
                continue;
            }
            const auto it = paths_.find(e->wd);
            // The kernel sends this when a watch has ended, through the folder's deletion or
            // inotify_rm_watch(); after removeTree() the entry is already gone.
            if (e->mask & IN_IGNORED) {
                if (it != paths_.end()) paths_.erase(it);
                continue;
            }
            // This program's own saves are not changes to look for.
            if (it != paths_.end() && e->len > 0 && !(e->mask & IN_ISDIR) &&
                SelfWrites::isOwn(join(it->second, e->name)))
                continue;
            any = true;
            if (it == paths_.end() || e->len == 0 || !(e->mask & IN_ISDIR) || e->name[0] == '.') continue;
            const std::string path = join(it->second, e->name);
            // A watch follows the folder, not its path. On a rename within the trees the old paths
            // are dropped here, and the IN_MOVED_TO event adds the folder again under its new
            // name.
            if (e->mask & IN_MOVED_FROM) removeTree(path);
            if (e->mask & (IN_CREATE | IN_MOVED_TO)) addTree(path);
        }
    }
    if (any) emit changed();
}

}  // namespace quavel
