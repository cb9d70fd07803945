#pragma once
// The name and extension of a path's last component.

#include <string>

namespace quavel {

// The last path component: "x.flac" for "/a/b/x.flac".
std::string fileNameOf(const std::string& path);
// The extension lower-cased, without the dot; "" when there is none.
std::string extensionOf(const std::string& path);

}  // namespace quavel
