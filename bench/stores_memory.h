#pragma once
// Peak resident memory of one step of a benchmark, from /proc/self: the
// kernel's high-water mark is reset before the step and read after it.

#include <fstream>
#include <string>

namespace quavel::bench {

inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Resets the high-water mark to the current resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Megabytes the peak rose above `baselineKiB` since resetPeak().
inline double peakRiseMiB(long baselineKiB) {
    return double(statusKiB("VmHWM") - baselineKiB) / 1024.0;
}

}  // namespace quavel::bench
