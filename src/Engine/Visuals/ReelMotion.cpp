/*
 * Keeps a smoothed tape position that follows the player's and turns it into reel angles and the
 * share left to play. Each frame ramps the speed, advances the position by it with a little
 * flutter, then corrects it against the reported one before geometry() converts it.
 */
#include "Engine/Visuals/ReelMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quavel {

namespace {
constexpr double kTapeSpeed = 4.76;     // cm/s
constexpr double kHub = 1.1;            // cm
constexpr double kFull = 2.5;           // cm
constexpr double kRing = kFull * kFull - kHub * kHub;  // 5.04
}  // namespace

double ReelMotion::flutter(double t) {
    constexpr double tau = 2 * std::numbers::pi;
    return 1 + 0.004 * std::sin(tau * 0.55 * t) + 0.0015 * std::sin(tau * 1.7 * t + 1.3) +
           0.0008 * std::sin(tau * 7.3 * t);
}

ReelMotion::Frame ReelMotion::geometry(double position, double duration) {
    const double D = std::max(duration, 1.0);
    const double P = std::clamp(position, 0.0, D);
    const double k = kRing / (kTapeSpeed * D);  // tape thickness / π, cm
    const double E = kRing * P / D;
    const double rL = std::sqrt(kFull * kFull - E);
    const double rR = std::sqrt(kHub * kHub + E);
    // Each reel's squared radius changes by k per cm of tape, so length over radius integrates to
    // 2/k times the change in radius. Halfway through, both radii are about 1.93 cm.
    const double thetaL = (2 / k) * (kFull - rL);
    const double thetaR = (2 / k) * (rR - kHub);
    return {-thetaL * 180 / std::numbers::pi, -thetaR * 180 / std::numbers::pi, 1 - P / D};
}

ReelMotion::Frame ReelMotion::frame(double at, double position, double duration, bool running,
                                    std::optional<int64_t> trackID) {
    double dt = 0;
    if (lastDate_) {
        const double d = at - *lastDate_;
        dt = d < 0 ? 0 : std::min(d, 0.1);
    }
    lastDate_ = at;

    if (trackID != trackID_) {
        trackID_ = trackID;
        virtualPos_ = position;  // the speed stays: reels keep turning across tracks
    }

    const double target = running ? 1 : 0;
    const double rate = running ? 1 / 0.35 : 1 / 0.6;
    if (speed_ < target) speed_ = std::min(speed_ + rate * dt, target);
    else if (speed_ > target) speed_ = std::max(speed_ - rate * dt, target);
    const double eased = speed_ * speed_ * (3 - 2 * speed_);
    virtualPos_ += dt * eased * flutter(at);

    if (position != seenPos_) {
        seenPos_ = position;
        seenDate_ = at;
    }

    double p = virtualPos_;
    if (running) {
        // The reported position may stand still over several frames, so the time since it changed
        // is added: 10.0 first seen 0.2 s ago means 10.2 now.
        const double expected = seenPos_ + (at - seenDate_);
        // A gap over 2 s is jumped at once. A smaller one closes at 0.8 of itself per second, and
        // only at full speed, so the start ramp stays smooth.
        if (std::abs(expected - virtualPos_) > 2) p = position;
        else if (speed_ >= 1) p = virtualPos_ + std::min(0.8 * dt, 1.0) * (expected - virtualPos_);
    } else if (std::abs(seenPos_ - virtualPos_) > 2) {
        p = position;
    }
    const double D = std::max(duration, 1.0);
    virtualPos_ = std::clamp(p, 0.0, D);
    return geometry(virtualPos_, D);
}

}  // namespace quavel
