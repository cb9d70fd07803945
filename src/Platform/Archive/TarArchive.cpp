/*
 * Reads a tar.xz stream entry by entry and writes chosen entries to disk through libarchive. The
 * reader's next() moves to an entry and hands the caller a copied description; the disk writer
 * then takes the entry and its data straight from the reader's handle. So each write() belongs
 * after a next() that returned an entry and before the following one. Once all entries are
 * written, close() finishes the work the disk writer put off.
 */
#include "Platform/Archive/TarArchive.h"

#include <archive.h>
#include <archive_entry.h>

namespace quavel {
namespace {

[[noreturn]] void fail(archive* a, const char* call) {
    // libarchive may have no text for an error, and a std::string must not be built from null.
    const char* text = archive_error_string(a);
    throw ArchiveError(call, archive_errno(a), text ? text : "unknown error");
}

// Hard links have no case of their own here; TarEntry::hardLink tells them apart.
TarEntry::Type typeOf(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG: return TarEntry::Type::File;
        case AE_IFDIR: return TarEntry::Type::Folder;
        case AE_IFLNK: return TarEntry::Type::Link;
        default: return TarEntry::Type::Other;
    }
}

}  // namespace

ArchiveError::ArchiveError(const std::string& call, int code, std::string detail)
    : CallError(call, code, call + ": " + detail + " (" + std::to_string(code) + ")"), detail_(std::move(detail)) {}

void TarXzReader::Free::operator()(archive* a) const { archive_read_free(a); }

// When a step below throws, archive_ is already built, so its deleter still frees the handle.
TarXzReader::TarXzReader(int fd) : archive_(archive_read_new()) {
    if (!archive_) throw ArchiveError("archive_read_new", 0, "out of memory");
    if (archive_read_support_filter_xz(archive_.get()) != ARCHIVE_OK)
        fail(archive_.get(), "archive_read_support_filter_xz");
    if (archive_read_support_format_tar(archive_.get()) != ARCHIVE_OK)
        fail(archive_.get(), "archive_read_support_format_tar");
    if (archive_read_open_fd(archive_.get(), fd, 64 * 1024) != ARCHIVE_OK) fail(archive_.get(), "archive_read_open_fd");
}

TarXzReader::~TarXzReader() = default;
// The current entry lives inside the handle, which moves by pointer, so it stays valid in the new
// reader.
TarXzReader::TarXzReader(TarXzReader&&) noexcept = default;
TarXzReader& TarXzReader::operator=(TarXzReader&&) noexcept = default;

std::optional<TarEntry> TarXzReader::next() {
    const int rc = archive_read_next_header(archive_.get(), &entry_);
    if (rc == ARCHIVE_EOF) {
        entry_ = nullptr;
        return std::nullopt;
    }
    // Warnings are not ARCHIVE_OK either, so an entry libarchive read with reservations is refused
    // too.
    if (rc != ARCHIVE_OK) fail(archive_.get(), "archive_read_next_header");
    TarEntry e;
    const char* path = archive_entry_pathname(entry_);
    e.path = path ? path : "";
    e.type = typeOf(entry_);
    if (const char* target = archive_entry_symlink(entry_)) e.linkTarget = target;
    e.hardLink = archive_entry_hardlink(entry_) != nullptr;
    e.size = archive_entry_size(entry_);
    e.perm = unsigned(archive_entry_perm(entry_));
    return e;
}

void TarDiskWriter::Free::operator()(archive* a) const { archive_write_free(a); }

TarDiskWriter::TarDiskWriter() : archive_(archive_write_disk_new()) {
    if (!archive_) throw ArchiveError("archive_write_disk_new", 0, "out of memory");
    // The caller makes the paths absolute under its own folder after checking
    // them, so NOABSOLUTEPATHS cannot apply.
    if (archive_write_disk_set_options(archive_.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                           ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_PERM |
                                                           ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_NO_OVERWRITE) !=
        ARCHIVE_OK)
        fail(archive_.get(), "archive_write_disk_set_options");
}

TarDiskWriter::~TarDiskWriter() = default;
TarDiskWriter::TarDiskWriter(TarDiskWriter&&) noexcept = default;
TarDiskWriter& TarDiskWriter::operator=(TarDiskWriter&&) noexcept = default;

void TarDiskWriter::write(TarXzReader& from, const std::string& path, unsigned perm) {
    archive_entry* entry = from.entry_;
    // Changes the reader's own entry in place; the TarEntry from next() holds copies and keeps the
    // archive's path.
    archive_entry_set_pathname(entry, path.c_str());
    archive_entry_set_perm(entry, mode_t(perm));
    if (archive_write_header(archive_.get(), entry) != ARCHIVE_OK) fail(archive_.get(), "archive_write_header");
    // Folders, links and empty files are complete with their header alone.
    if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size(entry) > 0) {
        const void* buf = nullptr;
        size_t len = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int rc = archive_read_data_block(from.archive_.get(), &buf, &len, &offset);
            if (rc == ARCHIVE_EOF) break;
            if (rc != ARCHIVE_OK) fail(from.archive_.get(), "archive_read_data_block");
            // The offset goes along because blocks of a sparse file may leave gaps: one at 65536
            // lands there even if nothing came before it.
            if (archive_write_data_block(archive_.get(), buf, len, offset) != ARCHIVE_OK)
                fail(archive_.get(), "archive_write_data_block");
        }
    }
    if (archive_write_finish_entry(archive_.get()) != ARCHIVE_OK) fail(archive_.get(), "archive_write_finish_entry");
}

void TarDiskWriter::close() {
    // The destructor also closes the handle but drops the result, so only this call reports a
    // failure of the postponed work.
    if (archive_write_close(archive_.get()) != ARCHIVE_OK) fail(archive_.get(), "archive_write_close");
}

}  // namespace quavel
