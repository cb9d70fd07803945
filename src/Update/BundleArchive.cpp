#include "Update/BundleArchive.h"

#include <filesystem>
#include <fstream>
#include <map>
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

// A link's path, pieces joined by '/', and its target.
using Links = std::map<std::string, std::string>;

constexpr int kMaxLinkDepth = 40;
// Pieces of link targets read in all while checking one bundle's links: links
// whose targets each go through the next one twice ("next/next") would
// otherwise take time doubling with every link.
constexpr size_t kMaxLinkWork = 100'000;

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& p : pieces) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Where `target`, read from the folder `at`, leads once every link on the way
// (among `links`) is followed as it will be on disk; nullopt when that leaves
// the top folder, is absolute, goes through links too deep (a loop), or takes
// more than the `work` left (one unit per piece read).
std::optional<std::vector<std::string>> resolve(std::vector<std::string> at, const std::string& target,
                                                const Links& links, int depth, size_t& work) {
    if (target.empty() || target[0] == '/' || depth > kMaxLinkDepth) return std::nullopt;
    size_t start = 0;
    while (start <= target.size()) {
        if (work == 0) return std::nullopt;
        --work;
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string piece = target.substr(start, slash - start);
        start = slash + 1;
        if (piece == "..") {
            if (at.size() <= 1) return std::nullopt;  // would leave the top folder
            at.pop_back();
        } else if (!piece.empty() && piece != ".") {
            at.push_back(piece);
            const auto link = links.find(joined(at));
            if (link == links.end()) continue;
            at.pop_back();
            auto followed = resolve(std::move(at), link->second, links, depth + 1, work);
            if (!followed) return std::nullopt;
            at = std::move(*followed);
        }
    }
    if (at.empty()) return std::nullopt;
    return at;
}

// The link at `pieces` stays inside the top folder, wherever `links` lead,
// within the work left.
bool linkStaysInside(const std::vector<std::string>& pieces, const std::string& target, const Links& links,
                     size_t& work) {
    return resolve(std::vector<std::string>(pieces.begin(), pieces.end() - 1), target, links, 0, work).has_value();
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
        Links links;
        size_t linkWork = kMaxLinkWork;
        while (const std::optional<TarEntry> entry = in.next()) {
            if (++count > kMaxEntries) return refuse("too many entries");
            const std::string& name = entry->path;
            auto pieces = relativePieces(name);
            if (!pieces) return refuse("path leaves the bundle: " + name);
            if ((*pieces)[0] != kTopFolder) return refuse("entry outside the top folder: " + name);
            if (entry->hardLink) return refuse("hard link: " + name);
            if (entry->type == TarEntry::Type::Link) {
                // Read through the links extracted before it, which may lead
                // elsewhere than their text says.
                if (!linkStaysInside(*pieces, entry->linkTarget, links, linkWork))
                    return refuse((linkWork ? "link leaves the bundle: " : "links too intricate: ") + name);
                links[joined(*pieces)] = entry->linkTarget;
            } else if (entry->type != TarEntry::Type::File && entry->type != TarEntry::Type::Folder) {
                return refuse("not a file or folder: " + name);
            } else {
                links.erase(joined(*pieces));
            }
            total += entry->size;
            if (entry->size > kMaxEntry || total > kMaxTotal) return refuse("bundle too large");
            std::string dest = destDir;
            for (const auto& p : *pieces) dest += "/" + p;
            out.write(in, dest, entry->perm & 0755);
        }
        out.close();
        if (count == 0) return refuse("empty archive");
        // A link extracted later may change where an earlier one leads.
        for (const auto& [path, target] : links)
            if (!linkStaysInside(*relativePieces(path), target, links, linkWork))
                return refuse((linkWork ? "link leaves the bundle: " : "links too intricate: ") + path);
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
