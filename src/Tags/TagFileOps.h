#pragma once
// The file calls the tag writer makes while it writes, behind one seam so
// that tests can make any one of them fail (tests run as root, where
// permissions cannot make a rename or a create fail). Each call returns what
// its POSIX namesake returns and leaves errno set on failure.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace quavel {

class TagFileOps {
public:
    virtual ~TagFileOps() = default;

    // open(path, O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, mode).
    virtual int createExclusive(const std::string& path, mode_t mode);
    // pread, retried on EINTR.
    virtual ssize_t readAt(int fd, char* into, size_t count, off_t offset);
    // Writes all of bytes; false with errno on failure.
    virtual bool writeAll(int fd, std::string_view bytes);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int stat(const std::string& path, struct stat* st);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    // Flushes a folder's entries (a rename) to disk.
    virtual int fsyncDir(const std::string& dir);

    // The real calls.
    static TagFileOps& system();
};

}  // namespace quavel
