#pragma once
// The first bytes of a file up to a limit, seen as one window but read
// lazily: a small head is read at once, anything past it only when a reader
// asks for it. Readers walk block and page headers through it and skip what
// they don't need (audio, pictures) without reading it, while every read
// stays inside the same bound as a window read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quavel {

class ReadOnlyFile;

class FileWindow {
public:
    // A window over bytes already in memory.
    explicit FileWindow(std::string_view bytes) : head_(bytes), size_(bytes.size()) {}
    // The first min(limit, file size) bytes of file, of which `head` are read
    // now. Nothing when that read fails or the file is empty.
    static std::optional<FileWindow> open(const ReadOnlyFile& file, uint64_t limit, uint64_t head);

    FileWindow(FileWindow&& other) noexcept;
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;
    FileWindow& operator=(FileWindow&&) = delete;

    uint64_t size() const { return size_; }
    // [offset, offset + length) clipped to the window (shorter near its end,
    // empty past it or when the read fails). Valid until the next call.
    std::string_view bytes(uint64_t offset, uint64_t length);

private:
    FileWindow(const ReadOnlyFile& file, std::string head, uint64_t size);

    const ReadOnlyFile* file_ = nullptr;
    std::string owned_;  // the head read from the file
    std::string_view head_;
    uint64_t size_ = 0;
    std::string scratch_;  // the last read past the head
};

}  // namespace quavel
