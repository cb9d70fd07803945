#pragma once
// The output thread's watch over a device that stops taking what it is
// given: one that took nothing while its buffer played does not answer now
// (a sound server that stopped); one that took nothing for `stallSeconds`
// while playing is stalled, and so is one that over such a stretch took less
// than a fair share of real time, or stood still most of it however much it
// took in the moments it ran. A stalled device is waited for: the same device
// once it takes audio again (a sound server stopped and let go, a suspend, a
// restart of its sink). The watch counts only time in which the output
// thread ran. Output thread only.

#include <chrono>
#include <cstdint>
#include <optional>

namespace quavel {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A playing device takes frames at `rate` a second (the output's own
    // pace included) into a buffer that plays for `bufferSeconds`.
    void configure(double stallSeconds, double bufferSeconds, double rate);
    double stallSeconds() const { return stallSeconds_; }
    // The output thread starts.
    void start(Clock::time_point now);
    // The device took `frames`: true when a device waited for plays again,
    // having taken more than its buffer over at least its buffer's time
    // without standing still.
    bool taken(uint64_t frames, Clock::time_point now);
    // The stream goes on after it was held: the time held counts for nothing.
    void resumed(Clock::time_point now);
    // The device tells that it plays `seconds` of what it holds before the
    // stream's next frame (a sound server's sink that rendered silence far
    // ahead while idle plays that out before it takes from a stream that
    // joined it): it takes nothing that long after the stream started or went
    // on, and is no stall for it. The first such look after either counts, a
    // later one only for less: a server that stopped answering tells the same
    // lead again and again.
    void playsFirst(double seconds, Clock::time_point now);
    // Within a stall's span after the last resume: a write that fails for good
    // then lost the stream (a sound server that went away while it was held
    // may still take the resume and the first writes).
    bool justResumed(Clock::time_point now);

    struct Verdict {
        bool silent = false;   // took nothing for as long as its buffer plays
        bool stalled = false;  // the output gives the device up
    };
    // A look while waiting on the device; `paused` while the player is
    // paused, when a device may take slowly or not at all.
    Verdict look(bool paused, Clock::time_point now);
    // A stalled device is waited for from now: true the first time, until
    // it plays again (taken()) or a pause ends the wait (look()).
    bool waitFor();
    // The device is waited for: only taken() tells that it plays again.
    bool waiting() const { return waited_.has_value(); }

private:
    // How long the output thread ran since it started, a gap between two
    // looks counting at most kLongestLook.
    Clock::duration ran(Clock::time_point now);
    void restartWindow(Clock::duration at);

    double stallSeconds_ = 2.0;
    double bufferSeconds_ = 0;
    double rate_ = 0;
    Clock::time_point lastLook_;
    Clock::duration ran_{};
    // On ran()'s clock: when the device last took frames, and the start of
    // the stretch its pace is watched over.
    Clock::duration lastTaken_{};
    Clock::duration windowStart_{};
    uint64_t takenInWindow_ = 0;  // frames taken since windowStart_
    // Since windowStart_, the time of the pauses between two takes longer
    // than the buffer plays: the device stood still through each.
    Clock::duration stillInWindow_{};
    // The pause since the last take, as far as it lies in the window: none
    // while it is shorter than the buffer plays.
    Clock::duration stillSinceTaken(Clock::duration at) const;
    std::optional<Clock::duration> resumedAt_;  // on ran()'s clock
    // Until when (on ran()'s clock) the device told it plays what it held
    // before the stream: as if it took then. None until told, after a start
    // or a resume.
    std::optional<Clock::duration> playsFirstUntil_;
    // When the device last took, or when what it told it plays first ends.
    Clock::duration expectedTake() const;
    // While the device is waited for: since when it takes without standing
    // still (on ran()'s clock), and the frames it took since.
    struct Taking {
        std::optional<Clock::duration> since;
        uint64_t frames = 0;
    };
    std::optional<Taking> waited_;
};

}  // namespace quavel
