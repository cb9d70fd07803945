/*
 * Passes file calls on to their POSIX namesakes and hands back their results unchanged; a read
 * interrupted by a signal is repeated, and a folder is flushed through a descriptor opened just
 * for that call.
 */
#include "Tags/TagFileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/UniqueFd.h"

namespace quavel {

int TagFileOps::createExclusive(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

ssize_t TagFileOps::readAt(int fd, char* into, size_t count, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, count, offset);
        // A short count, or 0 at the end of the file, goes back to the caller as it is; the loop
        // does not fill the buffer.
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The qualifier reaches the free function; a bare writeAll would call this member again without
// end.
bool TagFileOps::writeAll(int fd, std::string_view bytes) { return quavel::writeAll(fd, bytes); }

int TagFileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int TagFileOps::fsync(int fd) { return ::fsync(fd); }

int TagFileOps::close(int fd) { return ::close(fd); }

int TagFileOps::stat(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st); }

int TagFileOps::rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }

int TagFileOps::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int TagFileOps::fsyncDir(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return -1;
    return ::fsync(fd.get());
}

TagFileOps& TagFileOps::system() {
    static TagFileOps ops;
    return ops;
}

}  // namespace quavel
