#pragma once
// How far ahead a sound server's stream is kept. The stream reaches the
// server through its main thread, which a busy machine reaches late now and
// then, its answers (the frames it took) with it, while its sink's own thread
// plays on. The stream is kept shallow, so that a change made in the render
// (the volume, the tone) is heard as soon, and deepened when the server is
// found nearly dry, ran dry, took nothing for a while or answered late; it
// comes back a period at a time after a quiet while (after an absence longer
// than the stream lasted, five quiet minutes first), but at once, a second
// after it plays again, after the server stood still for a second or more
// (a stopped server, a suspend): that says nothing of how late it answers.
// A period is written as
// the server's clock counts what it played, not only as its answers tell, so
// that it waits at the server when that thread comes back. Output thread only,
// but for depth().

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

namespace quavel {

class ServerDepth {
public:
    using Clock = std::chrono::steady_clock;

    // Periods of the shallowest depth.
    static constexpr unsigned kPeriods = 3;
    // A server that took nothing for this long is kept a period deeper, and
    // another after each such while: one that ran dry waits for its stream's
    // prebuffer (the whole buffer) before it plays again, and its client
    // library does not always say so.
    static constexpr auto kStill = std::chrono::milliseconds(120);

    // A stream of `periodFrames` a period in a buffer of `bufferFrames`,
    // played at `rate` frames a second (the output's own pace included);
    // `kept`: the device tells what it holds (a sound server's), and its
    // buffer has room beyond the shallowest depth; otherwise it is kept full.
    void configure(unsigned long periodFrames, unsigned long bufferFrames, double rate, bool kept);
    // The stream is kept shallower than its buffer.
    bool kept() const { return shallow_ > 0; }
    // Frames the stream is kept ahead now; the buffer when it is kept full.
    unsigned long depth() const { return depth_.load(); }

    // The output thread starts; the stream is filled to its depth first, as
    // deep as it was kept after an absence longer than it lasted, within a
    // while of that absence (another stream of the same machine).
    void start(Clock::time_point now);
    // A write of `frames` left `queued` frames at the server: true when the
    // stream, not started yet, holds its depth and starts now (started()
    // follows).
    bool written(long queued, unsigned long frames = 0);
    // The stream started: its first answer is not judged.
    void started(Clock::time_point now);
    // The stream is held, taking nothing meanwhile: the first answer after is not judged.
    void held(Clock::time_point now);
    // The stream went on after it was held: the time held was quiet.
    void resumed(Clock::time_point now) { quietSince_ = now; }
    // The stream ran dry (an underrun): two periods deeper, and as far ahead
    // as the absence that ran it dry, as after any absence longer than it lasted.
    void ranDry(Clock::time_point now);
    // The frames the server took from the stream since the last call, as its
    // queue fell between the writes and looks: not what was written into its
    // room. A server that stopped answering leaves room that the deepening
    // below fills a period at a time, though it plays nothing.
    unsigned long takeTaken() { return std::exchange(taken_, 0); }
    // The server took from the stream since it started or went on.
    bool hasTaken() const { return tookOnce_; }
    // The stream must be started again once it holds its depth (it was
    // recovered, or starts afresh).
    void unprimed() { primed_ = false; }
    // Writes wait for the server's queue to fall below the depth (a stream
    // kept shallow, once started).
    bool waits() const { return shallow_ > 0 && primed_; }

    struct Step {
        bool took = false;  // the server took from the stream since the last look
        // How long to wait before looking again; none: write a period now.
        std::optional<Clock::duration> wait;
    };
    // A look before a write: the server holds `queued` frames and tells
    // `delay` (negative when it cannot). `longestWait` bounds the wait.
    Step look(long queued, long delay, bool paused, Clock::time_point now, Clock::duration longestWait);

private:
    void deepen(unsigned long frames, Clock::time_point now);
    // Away `took` frames' time, longer than the stream lasted.
    void outlast(double took, Clock::time_point now);
    bool holding(Clock::time_point now) const;  // within a while of such an absence

    unsigned long period_ = 0;
    unsigned long buffer_ = 0;
    double rate_ = 0;
    std::atomic<unsigned long> depth_{0};  // between shallow_ and the buffer
    unsigned long shallow_ = 0;             // 0 when the device is kept full
    bool primed_ = false;  // the stream was started since it was last prepared
    long lastQueued_ = 0;  // what the server held at the last write or look
    unsigned long taken_ = 0;  // what it took since takeTaken()
    // It took while a write was under way: written as it asks, a period at
    // a time, its queue reads the same at each look though it takes.
    bool tookWhileWritten_ = false;
    Clock::time_point tookAt_;   // when the server last took from the stream
    Clock::time_point stillAt_;  // then, or when it was last deepened for taking nothing
    bool tookOnce_ = false;      // it took since the stream started or went on
    Clock::time_point quietSince_;
    // The depth before the server last began to take nothing for a while;
    // none while it takes.
    std::optional<unsigned long> beforeStill_;
    bool stood_ = false;  // it took nothing for a second or more since
    std::optional<Clock::time_point> playsAgainAt_;  // it took again since it stood
    bool settling_ = false;  // back to its depth after it stood, it holds more
    // When the stream was last found to have been away longer than it lasted,
    // or, since, longer than its shallowest depth lasts; none after a stand.
    // Kept over a configure(): it tells of the machine, not of the stream.
    std::optional<Clock::time_point> outlastedAt_;
    double outlastedSeconds_ = 0;  // how far ahead it was kept for that, the deepest since
};

}  // namespace quavel
