#include "Engine/HogLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Platform/Fnv.h"

namespace quavel {

namespace {
std::string lockDirectory() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
    return "/tmp";
}
}  // namespace

HogLock::HogLock(const std::string& uid)
    : path_(lockDirectory() + "/quavel-hog-" + std::to_string(getuid()) + "-" + fnv1a64Hex(uid) + ".lock") {}

HogLock::~HogLock() { release(); }

bool HogLock::acquire() {
    if (fd_ >= 0) return true;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void HogLock::release() {
    if (fd_ < 0) return;
    // Empty the file before unlocking so no reader sees a stale owner.
    [[maybe_unused]] const int rc = ftruncate(fd_, 0);
    ::close(fd_);  // closing the descriptor drops the flock
    fd_ = -1;
}

std::optional<int> HogLock::owner() const {
    if (fd_ >= 0) return int(getpid());
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::optional<int>(-1) : std::nullopt;
    std::optional<int> result;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        result = -1;  // nobody holds it
    } else if (errno == EWOULDBLOCK) {
        char buf[32] = {};
        const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
        if (n > 0) result = std::atoi(buf);
    }
    ::close(fd);
    return result;
}

}  // namespace quavel
