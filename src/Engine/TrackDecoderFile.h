#pragma once
// A file opened read-only for the decoders and header readers, read by
// offset. Failures are std::system_error with the path and errno's text.

#include <cstdint>
#include <string>
#include <vector>

namespace quavel {

class TrackDecoderFile {
public:
    explicit TrackDecoderFile(const std::string& path);  // throws std::system_error
    TrackDecoderFile(TrackDecoderFile&& other) noexcept;
    TrackDecoderFile& operator=(TrackDecoderFile&&) = delete;
    TrackDecoderFile(const TrackDecoderFile&) = delete;
    ~TrackDecoderFile();

    // Up to `count` bytes from `offset` (fewer at the end of the file).
    std::vector<uint8_t> readAt(uint64_t offset, size_t count);
    // The same into `out` (resized to what was read), reusing its storage.
    void readAt(uint64_t offset, size_t count, std::vector<uint8_t>& out);
    // Size in bytes from the file system; 0 when it cannot be read.
    uint64_t size() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// The last path component: "x.flac" for "/a/b/x.flac".
std::string fileNameOf(const std::string& path);
// The extension lower-cased, without the dot; "" when there is none.
std::string extensionOf(const std::string& path);

}  // namespace quavel
