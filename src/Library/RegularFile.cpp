/*
 * Opens a path, checks the type on the opened descriptor rather than on the path, and reads byte
 * ranges with pread, which leaves the descriptor's file offset alone.
 */
#include "Library/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quavel {

std::optional<RegularFile> RegularFile::open(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Regular files ignore O_NONBLOCK; clear it anyway so reads behave plainly.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(std::move(fd));
}

std::optional<std::string> RegularFile::read(uint64_t offset, uint64_t count) const {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
    // Never allocate more than the file can give.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t available = offset < size ? size - offset : 0;
    // For 100 bytes at offset 950 of a 1000-byte file this makes 50; from the end onwards it is
    // empty and the loop is skipped.
    std::string bytes(count < available ? count : available, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // The file ended early, as when it shrinks after fstat: return what was read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace quavel
