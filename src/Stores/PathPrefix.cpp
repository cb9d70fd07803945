/*
 * Moves a path to another folder by swapping a prefix that ends in exactly one slash, so "/A"
 * matches "/A/x" but not "/AB/x".
 */
#include "Stores/PathPrefix.h"

namespace quavel {
namespace {

// "/A//" gives "/A/"; the root "/" stays "/".
std::string folderPrefix(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/";
}

}  // namespace

PathPrefix::PathPrefix(const std::string& from, const std::string& to)
    : old_(folderPrefix(from)), new_(folderPrefix(to)) {}

bool PathPrefix::rewrite(const std::string& path, std::string& moved) const {
    if (path.compare(0, old_.size(), old_) != 0 || path.size() < old_.size()) return false;
    // Must not be the same string as path, which is still read on the next line.
    moved = new_;
    moved.append(path, old_.size(), std::string::npos);
    return true;
}

std::string PathPrefix::apply(const std::string& path) const {
    std::string moved;
    return rewrite(path, moved) ? moved : path;
}

}  // namespace quavel
