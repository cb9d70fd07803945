#pragma once
// A player on a scripted engine, a manual clock, a frame clock and a level
// tap on that clock, and a way to run display frames. Header-only.

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "Player/PlayerHarness.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Kit/LevelTap.h"

namespace quavel::test {

class MeterFixture {
public:
    MeterFixture() {
        harness.start();
        frames = std::make_unique<FrameClock>(harness.clock, [] { return std::optional<double>(); });
        tap = std::make_unique<LevelTap>();
    }

    Player& player() { return *harness.player; }

    // `count` display frames of `dt` seconds.
    void run(int count, double dt = 1.0 / 60) {
        for (int i = 0; i < count; ++i) {
            harness.clock.advance(dt);
            frames->fire(harness.clock.monotonic());
        }
    }

    // Playing (or paused) at 44.1 kHz with a steady tone: `dBFS` peak in
    // both channels' mean squares, the player's peaks, and the scope.
    void play(double dBFS, bool paused = false, double hz = 1000) {
        CoreStatus s = PlayerHarness::playing(0, 12, paused);
        s.trackID = 5;
        s.duration = 240;
        s.output.streamRate = 44100;
        harness.player->live().publish(s);
        const double a = std::pow(10.0, dBFS / 20);
        harness.engine->nextMeanSquares = {float(a * a / 2), float(a * a / 2)};
        harness.player->live().setPeaksDB({float(dBFS), float(dBFS)});
        harness.engine->scope.resize(8192);
        for (size_t i = 0; i < 8192; ++i)
            harness.engine->scope[i] = float(a * std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
    }

    PlayerHarness harness;
    std::unique_ptr<FrameClock> frames;
    std::unique_ptr<LevelTap> tap;
};

}  // namespace quavel::test
