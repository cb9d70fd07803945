// The tower's tone edits through the real player and settings store: 600
// fader steps of one equaliser band, each a full read-modify-write of the
// chain that reaches the engine at once, and how many times the settings file
// is written for them (coalesced: the last value wins).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench_player.h"
#include "Player/Tower/TowerPreset.h"

namespace {

using namespace quavel;

// Only the player's chain: the tone edit needs nothing else, and the real
// library would open the user's database.
class ChainDeck : public TowerDeck {
public:
    explicit ChainDeck(Player& player) : player_(player) {}
    const std::vector<Track>& queue() const override { return player_.queue(); }
    bool isPlaying() const override { return false; }
    void play(const std::vector<Track>&, int) override {}
    void togglePlay() override {}
    void stop() override {}
    DSPChain chain() const override { return player_.chain(); }
    void setChain(DSPChain chain) override { player_.setChain(std::move(chain)); }
    std::optional<std::vector<Track>> albumTracks(const std::string&) const override { return std::nullopt; }
    std::vector<Track> playlistTracks(const std::string&) const override { return {}; }

private:
    Player& player_;
};

void BM_TowerFaderSteps(benchmark::State& state) {
    const auto dir = bench::freshDir("tower");
    bench::BenchPlayer rig(dir);
    ChainDeck deck(*rig.player);
    rig.settings.flush();
    bench::SettingsWrites writes(dir);
    writes.take();

    constexpr int kSteps = 600;
    double totalMicros = 0, worstMicros = 0, totalWrites = 0;
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            const double gain = -12.0 + 24.0 * i / kSteps;
            const auto start = bench::SteadyClock::now();
            editTowerTone(deck, [&](TowerTone& tone) { tone.left[5] = tone.right[5] = gain; });
            const double us = std::chrono::duration<double, std::micro>(rig.engine->lastConfig - start).count();
            totalMicros += us;
            worstMicros = std::max(worstMicros, us);
        }
        state.PauseTiming();
        rig.settings.flush();
        totalWrites += writes.take();
        ++runs;
        state.ResumeTiming();
    }
    state.counters["us_per_edit_to_engine"] = totalMicros / (double(runs) * kSteps);
    state.counters["worst_edit_us"] = worstMicros;
    state.counters["settings_writes_per_600_steps"] = totalWrites / runs;
    state.counters["engine_configs"] = rig.engine->configs;
}
BENCHMARK(BM_TowerFaderSteps)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
