#include "Update/BundleArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Update/BundleDownload.h"

namespace quavel::BundleArchive {

namespace {

constexpr int64_t kMaxEntry = int64_t(1) << 30;
constexpr int64_t kMaxTotal = int64_t(2) << 30;
constexpr size_t kMaxEntries = 100'000;

// The path's pieces with "." dropped; nullopt when it is absolute, has "..",
// or is empty.
std::optional<std::vector<std::string>> relativePieces(const std::string& path) {
    if (path.empty() || path[0] == '/') return std::nullopt;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string piece = path.substr(start, slash - start);
        if (piece == "..") return std::nullopt;
        if (!piece.empty() && piece != ".") out.push_back(piece);
        start = slash + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// A link's target, resolved from the folder of the link, stays inside the top folder.
bool linkStaysInside(const std::vector<std::string>& linkPieces, const std::string& target) {
    if (target.empty() || target[0] == '/') return false;
    std::vector<std::string> at(linkPieces.begin(), linkPieces.end() - 1);
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        std::string piece = target.substr(start, slash - start);
        if (piece == "..") {
            if (at.size() <= 1) return false;  // would leave the top folder
            at.pop_back();
        } else if (!piece.empty() && piece != ".") {
            at.push_back(piece);
        }
        start = slash + 1;
    }
    return !at.empty();
}

void clearFolder(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) removeTree(e.path().string());
}

}  // namespace

bool extract(int fd, const std::string& destDir, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        clearFolder(destDir);
        return false;
    };
    std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), &archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_disk_new(), &archive_write_free);
    archive_read_support_filter_xz(in.get());
    archive_read_support_format_tar(in.get());
    // The archive's own paths are checked to be relative first (below); they
    // are then made absolute under destDir, so NOABSOLUTEPATHS cannot apply.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_fd(in.get(), fd, 64 * 1024) != ARCHIVE_OK)
        return refuse(std::string("not an archive: ") + archive_error_string(in.get()));

    int64_t total = 0;
    size_t count = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        int rc = archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return refuse(std::string("unreadable archive: ") + archive_error_string(in.get()));
        if (++count > kMaxEntries) return refuse("too many entries");
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        auto pieces = relativePieces(name);
        if (!pieces) return refuse("path leaves the bundle: " + name);
        if ((*pieces)[0] != kTopFolder) return refuse("entry outside the top folder: " + name);
        if (archive_entry_hardlink(entry)) return refuse("hard link: " + name);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(*pieces, target)) return refuse("link leaves the bundle: " + name);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse("not a file or folder: " + name);
        }
        const int64_t size = archive_entry_size(entry);
        total += size;
        if (size > kMaxEntry || total > kMaxTotal) return refuse("bundle too large");
        std::string dest = destDir;
        for (const auto& p : *pieces) dest += "/" + p;
        archive_entry_set_pathname(entry, dest.c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return refuse(std::string("cannot write: ") + archive_error_string(out.get()));
        if (type == AE_IFREG && size > 0) {
            const void* buf = nullptr;
            size_t len = 0;
            la_int64_t offset = 0;
            for (;;) {
                rc = archive_read_data_block(in.get(), &buf, &len, &offset);
                if (rc == ARCHIVE_EOF) break;
                if (rc != ARCHIVE_OK) return refuse(std::string("unreadable archive: ") + archive_error_string(in.get()));
                if (archive_write_data_block(out.get(), buf, len, offset) != ARCHIVE_OK)
                    return refuse(std::string("cannot write: ") + archive_error_string(out.get()));
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return refuse(std::string("cannot write: ") + archive_error_string(out.get()));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return refuse(std::string("cannot write: ") + archive_error_string(out.get()));
    if (count == 0) return refuse("empty archive");
    return true;
}

std::optional<Manifest> readManifest(const std::string& bundleFolder) {
    std::ifstream file(bundleFolder + "/bundle.json", std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    try {
        Manifest m;
        m.id = j->at("id").get<std::string>();
        m.version = j->at("version").get<std::string>();
        m.architecture = j->at("architecture").get<std::string>();
        if (!j->at("build").is_number_integer()) return std::nullopt;
        m.build = j->at("build").get<int64_t>();
        if (j->contains("minimumGlibc") && !(*j)["minimumGlibc"].is_null())
            m.minimumGlibc = (*j)["minimumGlibc"].get<std::string>();
        return m;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace quavel::BundleArchive
