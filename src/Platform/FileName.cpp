/*
 * Splits paths as plain text without touching the file system; extensionOf() works on what
 * fileNameOf() returns.
 */
#include "Platform/FileName.h"

namespace quavel {

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    // A dot in front marks a hidden name: ".flac" has no extension, "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace quavel
