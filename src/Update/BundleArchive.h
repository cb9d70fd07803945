#pragma once
// Extraction of an update bundle (a tar.xz with one top folder "Quavel/")
// into a fresh private folder. Every entry is checked before anything is
// written: only files, folders and links that stay inside the top folder (read
// through the other links of the bundle), no absolute path, no "..", no hard
// link, no device; sizes are capped, and so is the work of reading the links. libarchive
// then writes with its secure flags on, so a link cannot be followed out
// either. A refused archive leaves the folder without anything of it.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Json.h"

namespace quavel {

namespace BundleArchive {

inline constexpr const char* kTopFolder = "Quavel";
inline constexpr const char* kBundleId = "quavel";

// Reads the archive from fd (from its current position) into destDir, which
// must exist and be empty. On refusal, *error says why and destDir is
// emptied again.
bool extract(int fd, const std::string& destDir, std::string* error);

// bundle.json of an extracted or installed bundle folder.
struct Manifest {
    std::string id, version, architecture;
    int64_t build = 0;
    std::optional<std::string> minimumGlibc;
};
std::optional<Manifest> readManifest(const std::string& bundleFolder);

}  // namespace BundleArchive
}  // namespace quavel
