#pragma once
// The extension a renderer judges a file by.

#include <string>

namespace quavel {

// The last extension of the path's file name, without its dot, in ASCII
// lower case; empty when there is none.
std::string lowerExtension(const std::string& path);

}  // namespace quavel
