/*
 * Splits versions into numbers and compares them piece by piece; systemOK uses that order for
 * glibc and isNewer for the program's version. The two answer separate questions, so a bundle can
 * be newer and still not run here.
 */
#include "Update/VersionCompare.h"

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <vector>

#include "Platform/DecimalInteger.h"
#include "Update/UpdateInfo.h"
#include "Version.h"

namespace quavel {

namespace {

std::vector<int64_t> pieces(std::string_view v) {
    std::vector<int64_t> out;
    size_t start = 0;
    // A piece ending at the end of the text sets start to size + 1, which stops the loop. "1..2"
    // gives 1, 2 and "1.x" gives 1, 0.
    while (start <= v.size()) {
        size_t dot = v.find('.', start);
        if (dot == std::string_view::npos) dot = v.size();
        std::string_view piece = v.substr(start, dot - start);
        if (!piece.empty()) out.push_back(parseDecimalInteger(piece).value_or(0));
        start = dot + 1;
    }
    return out;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = pieces(a), pb = pieces(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        int64_t x = i < pa.size() ? pa[i] : 0;
        int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

RunningSystem RunningSystem::current() {
    RunningSystem s;
    s.version = kVersion;
    s.build = kBuild;
    struct utsname u {};
    // If uname fails the architecture stays empty, and systemOK then refuses a bundle that names
    // one.
    if (uname(&u) == 0) s.architecture = u.machine;
    s.glibc = gnu_get_libc_version();
    return s;
}

bool systemOK(const UpdateInfo& info, const RunningSystem& system) {
    if (info.architecture != system.architecture) return false;
    return !info.minimumGlibc || compareVersions(system.glibc, *info.minimumGlibc) >= 0;
}

bool isNewer(const UpdateInfo& info, const RunningSystem& system) {
    int c = compareVersions(info.version, system.version);
    return c > 0 || (c == 0 && system.build < info.build);
}

}  // namespace quavel
