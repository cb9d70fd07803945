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

// The newest capture's RMS per channel, leaving out its first and last 0.1 s.
inline Levels capturedLevels(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::path newest;
    for (const auto& e : fs::directory_iterator(dir))
        if (newest.empty() || fs::last_write_time(e.path()) > fs::last_write_time(newest)) newest = e.path();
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
