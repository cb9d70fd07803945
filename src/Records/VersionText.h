#pragma once
// The program's version as every window writes it: the version and the build
// number, "0.1.0 (compilación 0)" ("0.1.0 (build 0)" in English). The running
// program's are the one version and build the CMake project sets.

#include <cstdint>
#include <string>

namespace quavel::VersionText {

// The version and build given, translated.
std::string text(const std::string& version, int64_t build);
// The running program's.
std::string current();

}  // namespace quavel::VersionText
