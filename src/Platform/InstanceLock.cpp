#include "Platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "Platform/SystemError.h"

namespace quavel {

std::optional<InstanceLock> InstanceLock::take(const std::string& path) {
    // Close-on-exec: a program started from here (a relaunch, the file
    // manager) must not keep the lock alive after this process ends.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) throw SystemError::fromErrno("open", path, errno);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return InstanceLock(std::move(fd));
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) throw SystemError::fromErrno("flock", path, errno);
    }
}

}  // namespace quavel
