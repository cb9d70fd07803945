#pragma once
// A compact cassette's tape following the player: a virtual tape position
// that spins up in 0.35 s and down in 0.6 s with a slight wow and flutter,
// pulled gently towards the reported position and jumping when it is more
// than 2 s off; from it, how far each reel has turned and how much tape each
// holds (4.76 cm/s, hub 1.1 cm, full pack 2.5 cm). Pure, one call per frame.

#include <cstdint>
#include <optional>

namespace quavel {

class ReelMotion {
public:
    struct Frame {
        double leftAngle = 0;     // degrees, supply reel; negative, growing in size
        double rightAngle = 0;    // degrees, take-up reel; negative, growing in size
        double leftFraction = 1;  // tape left on the supply reel, 1 … 0
    };

    // `at`: frame time in seconds; `position`, `duration`: the player's, in
    // seconds; `running`: playing and not paused.
    Frame frame(double at, double position, double duration, bool running, std::optional<int64_t> trackID);

    double virtualPosition() const { return virtualPos_; }
    double speed() const { return speed_; }

    // The reel state of tape position `position` in a track of `duration` s.
    static Frame geometry(double position, double duration);
    // 1 ± a few thousandths: the speed variation at time t.
    static double flutter(double t);

private:
    std::optional<double> lastDate_;
    double virtualPos_ = 0;
    double speed_ = 0;
    std::optional<int64_t> trackID_;
    double seenPos_ = -1;
    double seenDate_ = 0;
};

}  // namespace quavel
