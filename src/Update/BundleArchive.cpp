#include "Update/BundleArchive.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Platform/Archive/TarArchive.h"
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
    try {
        TarXzReader in(fd);
        TarDiskWriter out;
        int64_t total = 0;
        size_t count = 0;
        while (const std::optional<TarEntry> entry = in.next()) {
            if (++count > kMaxEntries) return refuse("too many entries");
            const std::string& name = entry->path;
            auto pieces = relativePieces(name);
            if (!pieces) return refuse("path leaves the bundle: " + name);
            if ((*pieces)[0] != kTopFolder) return refuse("entry outside the top folder: " + name);
            if (entry->hardLink) return refuse("hard link: " + name);
            if (entry->type == TarEntry::Type::Link) {
                if (!linkStaysInside(*pieces, entry->linkTarget)) return refuse("link leaves the bundle: " + name);
            } else if (entry->type != TarEntry::Type::File && entry->type != TarEntry::Type::Folder) {
                return refuse("not a file or folder: " + name);
            }
            total += entry->size;
            if (entry->size > kMaxEntry || total > kMaxTotal) return refuse("bundle too large");
            std::string dest = destDir;
            for (const auto& p : *pieces) dest += "/" + p;
            out.write(in, dest, entry->perm & 0755);
        }
        out.close();
        if (count == 0) return refuse("empty archive");
        return true;
    } catch (const ArchiveError& e) {
        if (e.call() == "archive_read_open_fd") return refuse("not an archive: " + e.detail());
        if (e.call().starts_with("archive_read")) return refuse("unreadable archive: " + e.detail());
        return refuse("cannot write: " + e.detail());
    }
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
