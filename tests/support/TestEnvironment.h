#pragma once
// Every test program runs with HOME and the XDG folders pointing into a fresh
// temporary folder, so no test reads or writes the real user's files.

#include <string>

namespace quavel::test {

// The temporary root made for this test program (HOME lives inside it).
const std::string& testRoot();

// Sets HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR-independent variables into a new temporary root.
// Called by the test mains before the Qt application exists.
void isolateEnvironment();

// Removes the temporary root (at exit of the test program).
void removeTestRoot();

// A new empty folder inside the test root, unique per call.
std::string makeTempDir(const std::string& prefix = "t");

// CI is set to true (or 1): a peer a test needs (a program, a server) that is
// missing or does not start is a broken install there, and fails the test.
bool underCI();

// Absolute path of a file below tests/fixtures in the source tree.
std::string fixturePath(const std::string& relative);

}  // namespace quavel::test
