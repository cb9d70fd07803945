#pragma once
// A file opened for the tag reader: without blocking (a FIFO named x.flac
// must not hang a scan) and only when it is a regular file.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/UniqueFd.h"

namespace quavel {

class RegularFile {
public:
    // Nothing when the path cannot be opened or is not a regular file.
    static std::optional<RegularFile> open(const std::string& path);

    // At most count bytes from offset; fewer near the end of the file,
    // nothing when reading fails.
    std::optional<std::string> read(uint64_t offset, uint64_t count) const;

    int fd() const { return fd_.get(); }
    // Releases the descriptor to a new owner.
    int release() { return fd_.release(); }

private:
    explicit RegularFile(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace quavel
