#pragma once
// The threads of the process, read from the kernel's list of them.

#include <string>
#include <vector>

namespace quavel {

// The names of the process's threads other than the caller's and those named
// in `apart`, sorted. Waits up to waitSeconds for them to end first (a thread
// just joined may still be listed a moment). Any thread.
std::vector<std::string> otherThreads(double waitSeconds = 0, const std::vector<std::string>& apart = {});

}  // namespace quavel
