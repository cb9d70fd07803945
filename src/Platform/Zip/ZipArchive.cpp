#include "Platform/Zip/ZipArchive.h"

#include <zip.h>

#include "Platform/ReadOnlyFile.h"

namespace quavel {

void ZipArchive::Close::operator()(zip* archive) const { zip_discard(archive); }

std::optional<ZipArchive> ZipArchive::open(const std::string& path) {
    // Through ReadOnlyFile so that a FIFO or device named x.xlsx cannot block or mislead.
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    int error = 0;
    zip* archive = zip_fdopen(file->fd(), 0, &error);
    if (!archive) return std::nullopt;  // the descriptor stays with `file`, which closes it
    file->release();                    // libzip owns it now
    return ZipArchive(archive);
}

bool ZipArchive::contains(const std::string& name) const {
    return zip_name_locate(archive_.get(), name.c_str(), 0) >= 0;
}

std::optional<std::string> ZipArchive::read(const std::string& name, size_t maxBytes) const {
    const zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), 0);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_.get(), zip_uint64_t(index), 0, &st) != 0) return std::nullopt;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return std::nullopt;

    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> member(zip_fopen_index(archive_.get(), zip_uint64_t(index), 0),
                                                             zip_fclose);
    if (!member) return std::nullopt;
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;  // damaged data or a checksum mismatch
        if (n == 0) break;
        if (bytes.size() + size_t(n) > maxBytes) return std::nullopt;
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

}  // namespace quavel
