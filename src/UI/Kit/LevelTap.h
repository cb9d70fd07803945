#pragma once
// Hands the meters the engine's per-channel mean-square levels. The engine's
// read resets what it returns, so this is its only reader: it reads at most
// once per 6 ms and gives that reading to every caller in between. Main thread.

#include <functional>
#include <vector>

namespace quavel {

class Clock;

class LevelTap {
public:
    // Reads the engine: the mean square of each of `channels` channels since
    // the previous read, −1 for a channel without samples since then.
    using Read = std::function<std::vector<float>(int channels)>;

    static LevelTap& shared();
    explicit LevelTap(const Clock& clock);

    // The stereo reading, fresh when more than 6 ms passed since the last read.
    std::vector<float> meanSquares(const Read& engine);

private:
    const Clock& clock_;
    double lastTake_ = 0;
    std::vector<float> cached_{-1.0f, -1.0f};
};

}  // namespace quavel
