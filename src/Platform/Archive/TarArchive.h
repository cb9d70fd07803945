#pragma once
// tar archives over libarchive: a reader of a tar.xz stream and a writer of
// its entries to disk with libarchive's secure flags. Each owns one archive
// handle; neither is thread-safe. Failures throw ArchiveError.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/CallError.h"

struct archive;
struct archive_entry;

namespace quavel {

// code() is the archive's errno (archive_errno); detail() is libarchive's text.
class ArchiveError : public CallError {
public:
    ArchiveError(const std::string& call, int code, std::string detail);
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

struct TarEntry {
    enum class Type { File, Folder, Link, Other };
    std::string path;        // as the archive names it
    Type type = Type::Other;
    std::string linkTarget;  // a symbolic link's target
    bool hardLink = false;
    int64_t size = 0;
    unsigned perm = 0;       // the permission bits
};

class TarDiskWriter;

class TarXzReader {
public:
    // Reads the archive from fd, from its current position; the fd stays the caller's.
    explicit TarXzReader(int fd);
    ~TarXzReader();
    TarXzReader(TarXzReader&&) noexcept;
    TarXzReader& operator=(TarXzReader&&) noexcept;
    TarXzReader(const TarXzReader&) = delete;
    TarXzReader& operator=(const TarXzReader&) = delete;

    // The next entry's header; nothing at the end of the archive.
    std::optional<TarEntry> next();

private:
    friend class TarDiskWriter;
    struct Free {
        void operator()(archive* a) const;
    };
    std::unique_ptr<archive, Free> archive_;
    archive_entry* entry_ = nullptr;  // the current entry, owned by archive_
};

class TarDiskWriter {
public:
    // Refuses ".." in paths and writing through links; keeps permissions and
    // times; never overwrites.
    TarDiskWriter();
    ~TarDiskWriter();
    TarDiskWriter(TarDiskWriter&&) noexcept;
    TarDiskWriter& operator=(TarDiskWriter&&) noexcept;
    TarDiskWriter(const TarDiskWriter&) = delete;
    TarDiskWriter& operator=(const TarDiskWriter&) = delete;

    // Writes the reader's current entry as `path` with `perm`, its data
    // included. Errors of reading throw ArchiveError naming a read call.
    void write(TarXzReader& from, const std::string& path, unsigned perm);
    // Finishes what is still open (folder times and permissions).
    void close();

private:
    struct Free {
        void operator()(archive* a) const;
    };
    std::unique_ptr<archive, Free> archive_;
};

}  // namespace quavel
