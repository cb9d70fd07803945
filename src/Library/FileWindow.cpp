#include "Library/FileWindow.h"

#include <sys/stat.h>

#include <algorithm>

#include "Platform/ReadOnlyFile.h"

namespace quavel {

FileWindow::FileWindow(const ReadOnlyFile& file, std::string head, uint64_t size)
    : file_(&file), owned_(std::move(head)), head_(owned_), size_(size) {}

FileWindow::FileWindow(FileWindow&& other) noexcept
    : file_(other.file_), owned_(std::move(other.owned_)), size_(other.size_), scratch_(std::move(other.scratch_)) {
    // A view into a moved string would point at the old buffer (small strings live inside it).
    head_ = other.file_ ? std::string_view(owned_) : other.head_;
}

std::optional<FileWindow> FileWindow::open(const ReadOnlyFile& file, uint64_t limit, uint64_t head) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return std::nullopt;
    const uint64_t size = std::min<uint64_t>(limit, uint64_t(st.st_size));
    auto bytes = file.read(0, std::min(head, size));
    if (!bytes || bytes->empty()) return std::nullopt;
    // A file that shrank since fstat ends the window where its bytes end.
    const uint64_t known = bytes->size() < std::min(head, size) ? bytes->size() : size;
    return FileWindow(file, std::move(*bytes), known);
}

std::string_view FileWindow::bytes(uint64_t offset, uint64_t length) {
    if (offset >= size_) return {};
    length = std::min(length, size_ - offset);
    if (offset + length <= head_.size()) return head_.substr(offset, length);
    if (!file_) return {};
    auto read = file_->read(offset, length);
    if (!read) return {};
    scratch_ = std::move(*read);
    return scratch_;
}

}  // namespace quavel
