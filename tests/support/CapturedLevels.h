#pragma once
// The loudness of what a recording `file` PCM captured: the RMS per channel
// of the newest capture in a folder. Header-only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AudioFixtures.h"

namespace quavel::test {

struct Levels {
    double left = -999, right = -999;  // RMS in dBFS
};

// The newest capture in `dir`, named <prefix>_<rate>_<format>_<channels>.raw;
// empty when there is none.
inline std::filesystem::path newestCapture(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::path newest;
    for (const auto& e : fs::directory_iterator(dir))
        if (newest.empty() || fs::last_write_time(e.path()) > fs::last_write_time(newest)) newest = e.path();
    return newest;
}

// Seconds of sound the newest capture holds if it was written after `since`,
// else 0. What a play left stays there however seldom the test looked while
// it played.
inline double capturedSecondsSince(const std::string& dir, std::filesystem::file_time_type since) {
    namespace fs = std::filesystem;
    const fs::path newest = newestCapture(dir);
    if (newest.empty() || fs::last_write_time(newest) <= since) return 0;
    const std::string name = newest.filename().string();
    const int rate = std::stoi(name.substr(4));
    const int channels = std::stoi(name.substr(name.rfind('_') + 1));
    const int sampleBytes = name.find("_S16_LE_") != std::string::npos ? 2 : 4;
    return double(fs::file_size(newest)) / (double(rate) * channels * sampleBytes);
}

// The newest capture's RMS per channel, leaving out its first and last 0.1 s.
inline Levels capturedLevels(const std::string& dir) {
    const std::filesystem::path newest = newestCapture(dir);
    const std::string name = newest.filename().string();  // cap_<rate>_<format>_<channels>.raw
    const std::string bytes = readFile(newest.string());
    const int rate = std::stoi(name.substr(4));
    std::vector<double> samples;
    if (name.find("_S16_LE_") != std::string::npos) {
        for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            samples.push_back(v / 32768.0);
        }
    } else if (name.find("_S32_LE_") != std::string::npos) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            int32_t v;
            std::memcpy(&v, bytes.data() + i, 4);
            samples.push_back(v / 2147483648.0);
        }
    } else if (name.find("_FLOAT_LE_") != std::string::npos) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, bytes.data() + i, 4);
            samples.push_back(v);
        }
    } else {
        ADD_FAILURE() << "capture format not read here: " << name;
        return {};
    }
    const size_t skip = size_t(rate / 10) * 2;
    double sum[2] = {0, 0};
    size_t count = 0;
    for (size_t i = skip; i + 1 + skip < samples.size(); i += 2, ++count) {
        sum[0] += samples[i] * samples[i];
        sum[1] += samples[i + 1] * samples[i + 1];
    }
    if (count == 0) return {};
    auto db = [&](double s) { return 10 * std::log10(std::max(s / double(count), 1e-20)); };
    return {db(sum[0]), db(sum[1])};
}

}  // namespace quavel::test
