#pragma once
// How each library folder is found again and whether it can be scanned now.
// In place of a system bookmark each folder gets a record of its own: the
// path, the identity of its file system, its path inside that file system
// and its inode. Resolving the record through /proc/self/mountinfo finds the
// folder after its volume was mounted somewhere else, or after it was renamed
// within its parent. Folders on network shares also keep the address that
// mounts the share again (smb://, nfs://, and the GVFS kinds).
//
// Two settings hold the records: "folderBookmarks" (folder path -> record)
// and "folderRemountURLs" (folder path -> address), paths in their
// PathText form. Every call is
// thread-safe; each change is one atomic read-modify-write of the settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"
#include "Platform/MountInfo.h"

namespace quavel::FolderAccess {

using Mount = MountInfo::Mount;

// The mounts listed in mountinfo text (escaped characters restored).
inline std::vector<Mount> parseMountInfo(std::string_view text) { return MountInfo::parse(text); }

struct Bookmark {
    std::string path;
    std::string volume;    // identity of the file system, e.g. "uuid:…", "smb://host/share"
    std::string relative;  // the folder's path inside that file system
    uint64_t inode = 0;

    Json toJson() const;
    static std::optional<Bookmark> fromJson(const Json& json);
};

// Where the functions look; tests point them at their own files.
struct Environment {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string uuidDir = "/dev/disk/by-uuid";
    // Folders where removable and network volumes are mounted: a folder
    // there that lies on the root file system is a leftover mount point.
    std::vector<std::string> volumeRoots = {"/media/", "/run/media/", "/mnt/"};
    std::string rootPath = "/";
};
void setEnvironment(const Environment& environment);
Environment environment();

// A record for a folder, or nothing when path is not an existing folder.
std::optional<Bookmark> makeBookmark(const std::string& path);
// The folder's current path, or nothing when it cannot be found.
std::optional<std::string> resolve(const Bookmark& bookmark);
// resolve() of the record stored for path.
std::optional<std::string> resolveStored(const std::string& path);

// The address that mounts the network volume holding path again; nothing
// for a local volume.
std::optional<std::string> remountURL(const std::string& path);

// Stores a fresh record for path, and its remount address when it lies on a
// network volume (an earlier address stays when it now lies on a local one).
void remember(const std::string& path);
// Removes both entries of path (both settings are written even when empty).
void forget(const std::string& path);
// An existing readable folder, and not a leftover mount point.
bool isAvailable(const std::string& path);
// The stored remount addresses by folder path.
std::map<std::string, std::string> remountURLs();
// The folders that have a stored record, in byte order: the library's folder
// list as the settings know it.
std::vector<std::string> storedFolders();

}  // namespace quavel::FolderAccess
