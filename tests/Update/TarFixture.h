#pragma once
// Tar.xz archives made at test time, crafted entry by entry (also the
// malicious kinds an extractor must refuse).

#include <string>
#include <vector>

namespace quavel::test {

struct TarEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, Fifo } kind = Kind::File;
    std::string path;
    std::string data;    // File: contents; Symlink and Hardlink: the target
    int mode = 0644;
};

// The archive's bytes (tar, xz-compressed).
std::string makeTarXz(const std::vector<TarEntry>& entries);

}  // namespace quavel::test
