/*
 * Opens a path once, accepts it only if the open descriptor is a regular file, then serves reads
 * by absolute offset. Both factories go through openRegular and differ in how they report failure.
 * Reads use pread, which leaves the descriptor's file position alone, so no read depends on an
 * earlier one. The two read styles differ on errors: read returns nothing, readAt throws with the
 * stored path.
 */
#include "Platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quavel {

namespace {

// The file, or nothing with errno set.
std::optional<UniqueFd> openRegular(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // Checks the descriptor rather than the path, so the file tested is the one that will be read.
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    // Regular files ignore O_NONBLOCK; clear it anyway so reads behave plainly.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    auto fd = openRegular(path);
    if (!fd) return std::nullopt;
    return ReadOnlyFile(std::move(*fd), path);
}

ReadOnlyFile ReadOnlyFile::openOrThrow(const std::string& path) {
    auto fd = openRegular(path);
    if (!fd) throw std::system_error(errno, std::generic_category(), path);
    return ReadOnlyFile(std::move(*fd), path);
}

std::optional<std::string> ReadOnlyFile::read(uint64_t offset, uint64_t count) const {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
    // Never allocate more than the file can give.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // With size 100, offset 90 and count 50 this gives 10; an offset at or past the end gives 0,
    // so the result is an empty string, not nothing.
    const uint64_t available = offset < size ? size - offset : 0;
    std::string bytes(count < available ? count : available, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // The file can shrink after fstat; the resize below then drops the part that was not read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

void ReadOnlyFile::readAt(uint64_t offset, size_t count, std::vector<uint8_t>& out) const {
    // Sized to the request, not to the file, so the caller's count decides the allocation.
    out.resize(count);
    size_t got = 0;
    while (got < count) {
        if (offset + got > uint64_t(INT64_MAX)) break;
        const ssize_t n = ::pread(fd_.get(), out.data() + got, count - got, off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), path_);
        }
        if (n == 0) break;
        got += size_t(n);
    }
    out.resize(got);
}

std::vector<uint8_t> ReadOnlyFile::readAt(uint64_t offset, size_t count) const {
    std::vector<uint8_t> out;
    readAt(offset, count, out);
    return out;
}

uint64_t ReadOnlyFile::size() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || st.st_size < 0) return 0;
    return uint64_t(st.st_size);
}

}  // namespace quavel
