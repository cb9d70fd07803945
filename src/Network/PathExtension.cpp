/*
 * Cuts the extension out of a path for comparison by extension.
 */
#include "Network/PathExtension.h"

#include <filesystem>

namespace quavel {

std::string lowerExtension(const std::string& path) {
    // A file named just ".flac" has no extension here.
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace quavel
