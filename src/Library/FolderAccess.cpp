/*
 * Identifies a folder by its file system, its path inside that file system and its inode, so that
 * it can be found again after being mounted elsewhere. place() matches a path to a mount and
 * derives the volume identity, makeBookmark() adds the inode, and resolve() maps a bookmark back
 * through the mounts present now. remember() and forget() maintain two settings dictionaries,
 * bookmarks and remount addresses, both keyed by the path's text form. The environment is shared
 * state behind a mutex, and the functions work on copies of it.
 */
#include "Library/FolderAccess.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "Library/LibraryKeys.h"
#include "Platform/PathText.h"
#include "Platform/PercentEncoding.h"
#include "Platform/Settings.h"

namespace quavel::FolderAccess {

namespace {

std::mutex environmentMutex;
Environment currentEnvironment;  // guarded by environmentMutex

// Keeps the characters a mount's URL may carry unescaped in its path.
std::string encodeUrlPath(std::string_view text) { return percentEncode(text, "/:@!$&'()*+,;="); }

// A folder counts as under itself. The character after the prefix must be a slash, so
// "/media/usb2" is not under "/media/usb". Root is handled apart because its only character is
// already that slash.
bool isUnder(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The part of path below folder, "" when they are equal ("/x" otherwise).
std::string_view below(std::string_view path, std::string_view folder) {
    // Requires that isUnder(path, folder) holds. Below root the whole path is the remainder, so
    // root itself gives "/", which join() treats as nothing to add.
    return folder == "/" ? path : path.substr(folder.size());
}

// A non-empty rest must start with a slash. A base of "/" is dropped so that joining it with "/a"
// gives "/a" and not "//a".
std::string join(const std::string& base, std::string_view rest) {
    if (rest.empty() || rest == "/") return base;
    if (base == "/") return std::string(rest);
    return base + std::string(rest);
}

// smb://, sftp://, dav(s)://, ftp://, nfs://, afp:// of a GVFS share folder
// such as "smb-share:server=nas,share=music".
std::optional<std::string> gvfsURL(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = name.substr(0, colon);
    std::map<std::string, std::string> keys;
    std::string_view rest = name.substr(colon + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const size_t eq = pair.find('=');
        // Values are decoded after the split, so an encoded comma or equals sign stays part of its
        // value.
        if (eq != std::string_view::npos) keys[std::string(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Builds for instance "ann@nas:2222" from user, host and port, with server standing in for a
    // missing host. Indexing keys inserts an empty "host" when there is none, so the count() tests
    // below must run before this is called, as the order in each condition ensures.
    auto host = [&] {
        std::string h = keys.count("user") ? encodeUrlPath(keys["user"]) + "@" : "";
        h += keys["host"].empty() ? keys["server"] : keys["host"];
        if (keys.count("port")) h += ":" + keys["port"];
        return h;
    };
    const std::string prefix = keys.count("prefix") ? encodeUrlPath(keys["prefix"]) : "/";
    if (kind == "smb-share" && keys.count("server") && keys.count("share"))
        return "smb://" + host() + "/" + encodeUrlPath(keys["share"]);
    if ((kind == "sftp" || kind == "ftp" || kind == "ftps") && keys.count("host")) return std::string(kind) + "://" + host() + prefix;
    if (kind == "dav" && keys.count("host")) return std::string(keys["ssl"] == "true" ? "davs" : "dav") + "://" + host() + prefix;
    if (kind == "nfs" && keys.count("host")) return "nfs://" + host() + prefix;
    if (kind == "afp-volume" && keys.count("host") && keys.count("volume"))
        return "afp://" + host() + "/" + encodeUrlPath(keys["volume"]);
    // place() and resolve() then fall back to "gvfs:" plus the folder name as the identity.
    return std::nullopt;
}

bool isGvfs(const Mount& m) { return m.fsType == "fuse.gvfsd-fuse"; }

// The address of a cifs or nfs mount's source; nothing for other kinds.
std::optional<std::string> networkURL(const Mount& m) {
    if ((m.fsType == "cifs" || m.fsType == "smb3" || m.fsType == "smbfs") && m.source.rfind("//", 0) == 0)
        return "smb:" + encodeUrlPath(m.source);
    if (m.fsType == "nfs" || m.fsType == "nfs4") {
        const size_t sep = m.source.find(":/");
        if (sep == std::string::npos) return std::nullopt;
        return "nfs://" + m.source.substr(0, sep) + encodeUrlPath(m.source.substr(sep + 1));
    }
    return std::nullopt;
}

// Identity of a local file system: its UUID when /dev/disk/by-uuid names it.
std::string localVolume(const Mount& m, const Environment& env) {
    if (m.source.rfind("/dev/", 0) == 0) {
        char resolved[PATH_MAX];
        if (realpath(m.source.c_str(), resolved)) {
            if (DIR* dir = opendir(env.uuidDir.c_str())) {
                std::string found;
                while (dirent* e = readdir(dir)) {
                    if (e->d_name[0] == '.') continue;
                    char target[PATH_MAX];
                    // The entries are links to device nodes and the mount source may be a link
                    // too, so both sides are compared as resolved paths.
                    if (realpath((env.uuidDir + "/" + e->d_name).c_str(), target) && std::string(target) == resolved) {
                        found = e->d_name;
                        break;
                    }
                }
                closedir(dir);
                if (!found.empty()) return "uuid:" + found;
            }
        }
    }
    // Without a UUID the volume is recognised again only if type, source and device all match.
    return "dev:" + m.fsType + ":" + m.source + ":" + m.device;
}

// volume is the remount address when there is one, otherwise an identity without an address.
// relative is the path inside that volume and does not depend on the mount point, which is what
// lets resolve() find the folder under another one.
struct Placement {
    Mount mount;
    std::string volume;
    std::string relative;
    std::optional<std::string> remount;
};

// The table is read anew on each call, so mounts that have come or gone since are noticed.
std::vector<Mount> currentMounts(const Environment& env) {
    return MountInfo::parse(MountInfo::readText(env.mountInfoPath));
}

// The mount that holds path (the last, longest mount point above it).
std::optional<Placement> place(const std::string& path, const Environment& env) {
    const auto mounts = currentMounts(env);
    const Mount* best = nullptr;
    // The >= lets a later entry with the same mount point win, since a later mount there covers
    // the earlier one.
    for (const auto& m : mounts)
        if (isUnder(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
    if (!best) return std::nullopt;
    // The mount is copied because best points into the local list.
    Placement p{*best, {}, {}, {}};
    std::string_view rest = below(path, best->mountPoint);
    if (isGvfs(*best)) {
        // The first component below the GVFS mount names the share.
        if (rest.size() < 2) return std::nullopt;
        // For "/smb-share:server=nas,share=music/rock" the share ends at the second slash and
        // relative is "/rock". For the share folder itself relative is "/".
        const size_t slash = rest.find('/', 1);
        const std::string share(rest.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
        p.remount = gvfsURL(share);
        p.volume = p.remount ? *p.remount : "gvfs:" + share;
        p.relative = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
        return p;
    }
    p.remount = networkURL(*best);
    p.volume = p.remount ? *p.remount : localVolume(*best, env);
    // The mount's root matters when only a subtree is mounted: with root "/data" on "/mnt", the
    // path "/mnt/a" is stored as "/data/a".
    p.relative = join(best->root, rest);
    return p;
}

// Follows symbolic links and leaves the result in st, from which callers take the inode.
bool statDir(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode); }

// A folder of parent with this inode, found by listing parent.
std::optional<std::string> findByInode(const std::string& parent, uint64_t inode) {
    DIR* dir = opendir(parent.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // The inode in the listing rules out other entries without a stat. The stat below is still
        // needed, because an entry with something mounted on it shows a different inode once
        // followed, and because the match must be a folder.
        if (name == "." || name == ".." || e->d_ino != inode) continue;
        struct stat st {};
        const std::string candidate = join(parent, "/" + name);
        if (statDir(candidate, st) && uint64_t(st.st_ino) == inode) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Gives "/a" for "/a/b", and "/" for "/a" or for a path without a slash.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A dictionary setting whose values all have the given type, else empty.
Json dictionary(const std::optional<Json>& stored, bool (*valueOk)(const Json&)) {
    // One value of the wrong kind discards the whole dictionary, so callers can read each value
    // without checking it again.
    if (!stored || !stored->is_object()) return Json::object();
    for (const auto& [key, value] : stored->items())
        if (!valueOk(value)) return Json::object();
    return *stored;
}

bool isBookmark(const Json& v) { return Bookmark::fromJson(v).has_value(); }
bool isString(const Json& v) { return v.is_string(); }

}  // namespace

// Paths may hold bytes that are not UTF-8, which JSON strings cannot, so both go through PathText
// and fromJson() converts them back.
Json Bookmark::toJson() const {
    return Json{{"path", PathText::toText(path)},
                {"volume", volume},
                {"relative", PathText::toText(relative)},
                {"inode", inode}};
}

std::optional<Bookmark> Bookmark::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto path = json.find("path"), volume = json.find("volume"), relative = json.find("relative"),
               inode = json.find("inode");
    // Each end() test comes before the iterator is used. A negative or fractional inode is refused
    // as well.
    if (path == json.end() || !path->is_string() || volume == json.end() || !volume->is_string() ||
        relative == json.end() || !relative->is_string() || inode == json.end() || !inode->is_number_unsigned())
        return std::nullopt;
    return Bookmark{PathText::fromText(path->get<std::string>()), volume->get<std::string>(),
                    PathText::fromText(relative->get<std::string>()), inode->get<uint64_t>()};
}

void setEnvironment(const Environment& environment) {
    std::lock_guard lock(environmentMutex);
    currentEnvironment = environment;
}

// Returns a copy so that the lock is not held while directories and mounts are being read.
Environment environment() {
    std::lock_guard lock(environmentMutex);
    return currentEnvironment;
}

// The folder must be reachable now, as its inode and mount are taken from the live system.
std::optional<Bookmark> makeBookmark(const std::string& path) {
    struct stat st {};
    if (!statDir(path, st)) return std::nullopt;
    const auto placement = place(path, environment());
    if (!placement) return std::nullopt;
    return Bookmark{path, placement->volume, placement->relative, uint64_t(st.st_ino)};
}

// Tries the strongest evidence first: the old path with the same inode and volume, then the same
// relative path on a matching mount with the same inode, then a sibling with that inode, and last
// the same relative path with a different inode.
std::optional<std::string> resolve(const Bookmark& bookmark) {
    const Environment env = environment();
    struct stat st {};
    // Inode numbers repeat across file systems, so a match counts only together with the volume.
    // Otherwise another disk mounted at the old path could pass for this one.
    if (statDir(bookmark.path, st) && uint64_t(st.st_ino) == bookmark.inode) {
        const auto p = place(bookmark.path, env);
        if (p && p->volume == bookmark.volume) return bookmark.path;
    }
    // Every place where the same file system is mounted now.
    std::vector<std::string> candidates;
    for (const auto& m : currentMounts(env)) {
        if (isGvfs(m)) {
            if (DIR* dir = opendir(m.mountPoint.c_str())) {
                while (dirent* e = readdir(dir)) {
                    const std::string share = e->d_name;
                    const auto url = gvfsURL(share);
                    if ((url ? *url : "gvfs:" + share) == bookmark.volume)
                        candidates.push_back(join(join(m.mountPoint, "/" + share), bookmark.relative));
                }
                closedir(dir);
            }
            continue;
        }
        const auto url = networkURL(m);
        // A mount that exposes only a subtree cannot show a folder outside its root, so it is
        // skipped even when the volume matches.
        if ((url ? *url : localVolume(m, env)) != bookmark.volume || !isUnder(bookmark.relative, m.root)) continue;
        // With relative "/music/rock" and root "/music" mounted at "/mnt/m", the candidate is
        // "/mnt/m/rock".
        candidates.push_back(join(m.mountPoint, below(bookmark.relative, m.root)));
    }
    std::optional<std::string> sameName;
    for (const auto& c : candidates) {
        if (statDir(c, st)) {
            if (uint64_t(st.st_ino) == bookmark.inode) return c;
            // Held back rather than returned, because a later candidate or a renamed sibling may
            // still have the right inode.
            if (!sameName) sameName = c;
        }
    }
    // Renamed within its parent: the same inode under another name.
    for (const auto& c : candidates)
        if (auto found = findByInode(parentOf(c), bookmark.inode)) return found;
    return sameName;
}

std::optional<std::string> resolveStored(const std::string& path) {
    const Json stored = dictionary(LibraryKeys::folderBookmarks.stored(Settings::shared()), isBookmark);
    const auto it = stored.find(PathText::toText(path));
    if (it == stored.end()) return std::nullopt;
    const auto bookmark = Bookmark::fromJson(*it);
    return bookmark ? resolve(*bookmark) : std::nullopt;
}

// Works from the mount table, so a share's address can be had only while it is mounted. That is
// why remember() stores it ahead of time.
std::optional<std::string> remountURL(const std::string& path) {
    const auto p = place(path, environment());
    return p ? p->remount : std::nullopt;
}

void remember(const std::string& path) {
    const auto bookmark = makeBookmark(path);
    if (!bookmark) return;
    auto& settings = Settings::shared();
    // The entry is merged into the value update() passes in, so the bookmarks of other folders in
    // a valid dictionary are kept.
    LibraryKeys::folderBookmarks.update(settings, [&](const std::optional<Json>& stored) {
        Json dict = dictionary(stored, isBookmark);
        dict[PathText::toText(path)] = bookmark->toJson();
        return dict;
    });
    const auto url = remountURL(path);
    if (!url) return;
    LibraryKeys::folderRemountURLs.update(settings, [&](const std::optional<Json>& stored) {
        Json dict = dictionary(stored, isString);
        dict[PathText::toText(path)] = *url;
        return dict;
    });
}

// Clears the path from both dictionaries, using the same key conversion as remember(). A path that
// is not in them changes nothing.
void forget(const std::string& path) {
    auto& settings = Settings::shared();
    LibraryKeys::folderBookmarks.update(settings, [&](const std::optional<Json>& stored) {
        Json dict = dictionary(stored, isBookmark);
        dict.erase(PathText::toText(path));
        return dict;
    });
    LibraryKeys::folderRemountURLs.update(settings, [&](const std::optional<Json>& stored) {
        Json dict = dictionary(stored, isString);
        dict.erase(PathText::toText(path));
        return dict;
    });
}

bool isAvailable(const std::string& path) {
    struct stat st {};
    if (!statDir(path, st)) return false;
    const Environment env = environment();
    for (const auto& root : env.volumeRoots) {
        if (path.rfind(root, 0) != 0) continue;
        struct stat rootStat {};
        // A folder below a volume root that shares its device with the root path is just a
        // leftover mount point on the system disk. It exists, but the volume is not mounted, so it
        // counts as unavailable.
        if (::stat(env.rootPath.c_str(), &rootStat) == 0 && rootStat.st_dev == st.st_dev) return false;
    }
    return ::access(path.c_str(), R_OK) == 0;
}

std::map<std::string, std::string> remountURLs() {
    std::map<std::string, std::string> out;
    // The dictionary is kept in a named variable because items() refers to it during the loop.
    const Json dict = dictionary(LibraryKeys::folderRemountURLs.stored(Settings::shared()), isString);
    for (const auto& [key, value] : dict.items()) out[PathText::fromText(key)] = value.get<std::string>();
    return out;
}

std::vector<std::string> storedFolders() {
    std::vector<std::string> out;
    const Json dict = dictionary(LibraryKeys::folderBookmarks.stored(Settings::shared()), isBookmark);
    for (const auto& [key, value] : dict.items()) out.push_back(PathText::fromText(key));
    // The keys are ordered by their text form, which may differ from the order of the converted
    // paths.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quavel::FolderAccess
