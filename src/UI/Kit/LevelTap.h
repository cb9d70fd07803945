#pragma once
// Hands the meters the engine's per-channel mean-square levels. The engine's
// read resets what it returns, so this is its only reader: it reads at most
// once per 6 ms of frame time and gives that reading to every caller in
// between. The time is the frame the caller draws, on its frame clock, so a
// meter's levels follow its frames and nothing else. Main thread.

#include <functional>
#include <optional>
#include <vector>

namespace quavel {

class LevelTap {
public:
    // Reads the engine: the mean square of each of `channels` channels since
    // the previous read, −1 for a channel without samples since then.
    using Read = std::function<std::vector<float>(int channels)>;

    static LevelTap& shared();

    // The stereo reading for the frame at `frameTime` (seconds): fresh when it
    // lies more than 6 ms from the last read's, either way (a frame of
    // another clock), else that read's.
    std::vector<float> meanSquares(const Read& engine, double frameTime);

private:
    std::optional<double> lastTake_;
    std::vector<float> cached_{-1.0f, -1.0f};
};

}  // namespace quavel
