/*
 * Finds the RssAnon line in the kernel's status text and converts its figure from kB to bytes.
 */
#include "support/ResidentMemory.h"

#include <fstream>
#include <string>

namespace quavel::test {

size_t residentAnonymous() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) return size_t(std::stoull(line.substr(8))) << 10;
    // Without such a line the result is 0.
    return 0;
}

}  // namespace quavel::test
