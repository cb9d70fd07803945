#pragma once
// Play statistics for query tests: a real PlayStats loaded from a
// "stats.json" written into a fresh folder, on a clock that does not move.

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

struct StatsFixture {
    explicit StatsFixture(const nlohmann::json& store = {{"favorites", nlohmann::json::array()},
                                                         {"plays", nlohmann::json::object()},
                                                         {"lastPlayed", nlohmann::json::object()}})
        : stats(write(store), clock) {}

    ManualClock clock{1'700'000'000.0};
    double now = clock.now();
    PlayStats stats;

private:
    static std::string write(const nlohmann::json& store) {
        const std::string file = makeTempDir("stats") + "/stats.json";
        std::ofstream(file) << store.dump();
        return file;
    }
};

}  // namespace quavel::test
