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
    if (fd_) return true;
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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
    const UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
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
