/*
 * Builds a tar.xz in memory with libarchive and returns its bytes as a string. The entries go in
 * one after another, in the caller's order, with the path, mode and link target exactly as given.
 * That lets a test describe an archive that ordinary tools would not make.
 */
#include "TarFixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace quavel::test {

std::string makeTarXz(const std::vector<TarEntry>& entries) {
    // libarchive fills this fixed buffer and cannot grow it, so the compressed archive must fit in
    // 64 << 20 = 67,108,864 bytes.
    std::string out(size_t(64) << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_xz(a);
    archive_write_set_filter_option(a, "xz", "compression-level", "0");  // fast: some fixtures are large
    archive_write_open_memory(a, out.data(), out.size(), &used);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case TarEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, la_int64_t(e.data.size()));
            break;
        case TarEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case TarEntry::Kind::Hardlink:
            // The link target makes this a hardlink; it has no size of its own and no data follows
            // the header.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.data.c_str());
            break;
        case TarEntry::Kind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == TarEntry::Kind::File && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing flushes the xz stream and the end of the tar, so used is final only from here on.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

}  // namespace quavel::test
