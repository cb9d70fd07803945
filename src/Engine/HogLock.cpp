#include "Engine/HogLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "Platform/Fnv.h"

namespace quavel {

namespace {

// The session's runtime folder, private to the user; without one, a folder
// of the user's own in the temporary folder ($TMPDIR, else /tmp), made 0700
// when missing.
// The second: the folder is that one of ours.
std::pair<std::string, bool> lockDirectory() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return {run, false};
    const char* tmp = std::getenv("TMPDIR");
    return {std::string(tmp && *tmp ? tmp : "/tmp") + "/quavel-" + std::to_string(geteuid()), true};
}

// The name of a lock in that folder: the folder's name is predictable, so
// another account may have put something there first (a folder of its own,
// a link to one of ours). Only a real folder of this user's that no one else
// can write holds the lock, and only a regular file of this user's in it that
// is no link: nobody else can redirect or swap it.
UniqueFd openLock(const std::string& directory, bool ownFolder, const std::string& name, int flags) {
    // The session's folder is the session's to name; our own is ours to check.
    if (ownFolder) ::mkdir(directory.c_str(), 0700);
    const UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ownFolder ? O_NOFOLLOW : 0)));
    if (!dir) return {};
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        errno = EPERM;
        return {};
    }
    UniqueFd fd(::openat(dir.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) return {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;
        return {};
    }
    return fd;
}

}  // namespace

HogLock::HogLock(const std::string& uid)
    : name_("quavel-hog-" + std::to_string(geteuid()) + "-" + fnv1a64Hex(uid) + ".lock") {
    std::tie(directory_, ownFolder_) = lockDirectory();
    path_ = directory_ + "/" + name_;
}

HogLock::~HogLock() { release(); }

bool HogLock::acquire() {
    if (fd_) return true;
    UniqueFd fd = openLock(directory_, ownFolder_, name_, O_RDWR | O_CREAT);
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd.get(), 0) != 0 || pwrite(fd.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        return false;
    fd_ = std::move(fd);
    return true;
}

void HogLock::release() {
    if (!fd_) return;
    // Empty the file before unlocking so no reader sees a stale owner.
    [[maybe_unused]] const int rc = ftruncate(fd_.get(), 0);
    fd_.reset();  // closing the descriptor drops the flock
}

std::optional<int> HogLock::owner() const {
    if (fd_) return int(getpid());
    const UniqueFd fd = openLock(directory_, ownFolder_, name_, O_RDONLY);
    if (!fd) return errno == ENOENT ? std::optional<int>(-1) : std::nullopt;
    std::optional<int> result;
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        result = -1;  // nobody holds it
    } else if (errno == EWOULDBLOCK) {
        char buf[32] = {};
        const ssize_t n = pread(fd.get(), buf, sizeof buf - 1, 0);
        if (n > 0) result = std::atoi(buf);
    }
    return result;
}

}  // namespace quavel
