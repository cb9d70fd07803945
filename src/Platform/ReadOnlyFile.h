#pragma once
// A file opened read-only, read by offset: for the decoders, the header and
// tag readers and the tag writer's checks. It is opened without blocking and
// only when it is a regular file, so a FIFO or device named x.flac can
// neither hang nor mislead a reader.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UniqueFd.h"

namespace quavel {

class ReadOnlyFile {
public:
    // Nothing when the path cannot be opened or is not a regular file.
    static std::optional<ReadOnlyFile> open(const std::string& path);
    // The same, throwing std::system_error with the path and errno's text
    // (EINVAL for a file that is not a regular one).
    static ReadOnlyFile openOrThrow(const std::string& path);

    // At most count bytes from offset; fewer near the end of the file,
    // nothing when reading fails.
    std::optional<std::string> read(uint64_t offset, uint64_t count) const;
    // Up to `count` bytes from `offset` (fewer at the end of the file) into
    // `out`, reusing its storage; throws std::system_error when reading fails.
    void readAt(uint64_t offset, size_t count, std::vector<uint8_t>& out) const;
    std::vector<uint8_t> readAt(uint64_t offset, size_t count) const;

    // Size in bytes from the file system; 0 when it cannot be read.
    uint64_t size() const;
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // Releases the descriptor to a new owner.
    int release() { return fd_.release(); }

private:
    ReadOnlyFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    UniqueFd fd_;
    std::string path_;
};

}  // namespace quavel
