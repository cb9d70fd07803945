#pragma once
// Version comparison and the rule that says whether an offered build is an
// update for this system.

#include <cstdint>
#include <string>
#include <string_view>

namespace quavel {

struct UpdateInfo;

// −1 when a is older than b, 0 when equal, 1 when newer. Pieces between dots
// are decimal integers (empty pieces dropped; a piece that is not a number
// counts as 0), and a missing piece counts as 0: 1.0 equals 1, 1.10 > 1.9.
int compareVersions(std::string_view a, std::string_view b);

// What the running program is and runs on.
struct RunningSystem {
    std::string version;
    int64_t build = 0;
    std::string architecture;  // uname's machine
    std::string glibc;         // gnu_get_libc_version()

    static RunningSystem current();
};

// The bundle runs here: same processor, and a glibc at least its minimum.
bool systemOK(const UpdateInfo& info, const RunningSystem& system);
// A newer version, or the same version with a higher build.
bool isNewer(const UpdateInfo& info, const RunningSystem& system);

}  // namespace quavel
