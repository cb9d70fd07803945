/*
 * Prints the version to stdout and returns 0 for --version; otherwise reports unavailability on
 * stderr and returns 1.
 */
#include <cstdio>
#include <cstring>

#include "Version.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quavel-mcp %s\n", quavel::kVersion);
        return 0;
    }
    std::fprintf(stderr, "quavel-mcp %s: the bridge is not available in this build yet\n", quavel::kVersion);
    return 1;
}
