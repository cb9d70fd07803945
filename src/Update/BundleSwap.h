#pragma once
// Putting an extracted bundle in place of the installed one: the whole
// installed folder is renamed aside, the new one renamed in, and on any
// failure the old one renamed back, so the installed folder is always one
// whole bundle. Both folders must be on one file system (the staging folder
// is made beside the installed one).

#include <string>

namespace quavel::BundleSwap {

// The installed bundle the running program belongs to: the folder holding
// bin/ with the program and a bundle.json; "" when the program does not run
// from one (a build tree, a distribution package).
std::string installedBundleFolder(const std::string& programPath);

// Renames installed to installed + ".old", then staged to installed. On
// failure everything is as before and *error says why. On success the old
// bundle waits at the returned path until commit() or rollBack().
struct Swap {
    std::string installed, staged, aside;
    bool done = false;
};
bool swapIn(Swap& swap, std::string* error);
// Puts the old bundle back (the new one returns to the staging folder).
bool rollBack(Swap& swap);
// Removes the old bundle.
void commit(Swap& swap);

}  // namespace quavel::BundleSwap
