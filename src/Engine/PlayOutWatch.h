#pragma once
// The output thread's watch over a stream's end being played out: what the
// device holds plays out in about a buffer's time. A device that takes
// nothing for a call's time longer than that (a sound server that stopped)
// is given up, and so is one that takes a little now and then for
// limits::kPlayOutSpans such spans. A sound server kept shallow plays again
// after it ran dry only once its stream holds its prebuffer (the whole
// buffer), which the stream's end may not reach: the buffer is filled up
// with silence, and the stream counts as played out once only that silence
// is left. Time the stream is held at a pause counts for nothing. Output
// thread only.

#include <chrono>

namespace quavel {

class PlayOutWatch {
public:
    using Clock = std::chrono::steady_clock;
    // The shortest wait between two looks.
    static constexpr double kShortestLook = 0.002;

    // A stream whose buffer holds `bufferFrames`, played at `rate` frames a
    // second (the output's own pace included), looked at every
    // `periodSeconds` at most; `kept`: a sound server kept shallower than
    // its buffer, which waits for its prebuffer after it ran dry.
    PlayOutWatch(unsigned long bufferFrames, double rate, double periodSeconds, bool kept);

    // The frames of silence to write now, before the device is started, so
    // that its buffer is full; `queued` is what it holds (negative: it cannot
    // tell). Counted as padding.
    long fillUp(long queued);
    // The device was started, holding `queued`.
    void start(long queued, Clock::time_point now);
    // The stream was held at a pause for `held`: the clocks that give it up
    // stand still meanwhile.
    void held(Clock::duration held);

    struct Step {
        bool drained = false;  // only the padding is left: the stream played out
        bool givenUp = false;  // the device does not play it out in time
        long silence = 0;      // frames of silence to write first (a server that ran dry)
        Clock::duration wait{};  // until the next look, when neither
    };
    // A look at the device: `left` frames still to be heard by its delay,
    // `queued` held in its queue.
    Step look(long left, long queued, Clock::time_point now);

private:
    unsigned long bufferFrames_;
    double rate_;
    double periodSeconds_;
    bool kept_;
    Clock::duration span_;
    long padding_ = 0;  // frames of silence written after the stream's end
    long lastQueued_ = 0;
    Clock::time_point moved_{};  // when what it holds last changed
    Clock::time_point taken_{};  // when it last took frames from its queue
    Clock::time_point limit_{};
};

}  // namespace quavel
