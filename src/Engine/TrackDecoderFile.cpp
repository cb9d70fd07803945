/*
 * Owns one file descriptor from construction to destruction and reads by absolute offset, so no
 * read depends on where an earlier one ended. Errors become exceptions carrying the path, except
 * in size(). Two free helpers take names apart by text alone.
 */
#include "Engine/TrackDecoderFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quavel {

TrackDecoderFile::TrackDecoderFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
}

TrackDecoderFile::TrackDecoderFile(TrackDecoderFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
    // The moved-from object must give up the descriptor, or both destructors would close it.
    other.fd_ = -1;
}

TrackDecoderFile::~TrackDecoderFile() {
    if (fd_ >= 0) ::close(fd_);  // a failure to close a read-only file changes nothing
}

void TrackDecoderFile::readAt(uint64_t offset, size_t count, std::vector<uint8_t>& out) {
    out.resize(count);
    size_t got = 0;
    // pread may return fewer bytes than asked or be interrupted by a signal, so it repeats until
    // count is met or it returns 0 at the end.
    while (got < count) {
        if (offset + got > uint64_t(INT64_MAX)) break;
        const ssize_t n = ::pread(fd_, out.data() + got, count - got, off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), path_);
        }
        if (n == 0) break;
        got += size_t(n);
    }
    out.resize(got);
}

std::vector<uint8_t> TrackDecoderFile::readAt(uint64_t offset, size_t count) {
    std::vector<uint8_t> out;
    readAt(offset, count, out);
    return out;
}

uint64_t TrackDecoderFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return uint64_t(st.st_size);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension: ".flac" gives "", "x.tar.GZ" gives
    // "gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace quavel
