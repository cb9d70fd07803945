#pragma once
// The options every Linux program answers before it does anything else:
// --help (-h) prints the usage and --version the version, on standard
// output, and the program ends with status 0. Nothing else of the program
// starts for them: no display, no lock, no settings written. Other arguments
// (Qt's own, such as -platform) are left to the application.

#include <cstdio>
#include <optional>

namespace quavel::CommandLine {

// The exit status when an argument asked for an answer (then printed on
// `out`), else nothing: the program goes on.
std::optional<int> answer(int argc, const char* const* argv, std::FILE* out);

}  // namespace quavel::CommandLine
