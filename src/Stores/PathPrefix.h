#pragma once
// Rewriting file paths after a music folder moved: a path under the old folder
// moves under the new one; every other path, the folder itself included,
// stays as it is.

#include <string>

namespace quavel {

class PathPrefix {
public:
    // Trailing slashes of both folders are ignored ("/A/" is "/A").
    PathPrefix(const std::string& from, const std::string& to);
    // The moved path, or nothing when path is not below the old folder.
    bool rewrite(const std::string& path, std::string& moved) const;
    // The moved path, or path itself.
    std::string apply(const std::string& path) const;

private:
    std::string old_;
    std::string new_;
};

}  // namespace quavel
