#pragma once
// What a device has played of the periods written to it: the stream frame
// being heard and the levels heard, for the position and the meters. The
// output thread notes each period it writes and each look at the device's
// delay; any thread reads. A device with a clock of its own (a card, a sound
// server) holds what was written a while before it is heard; a device that
// keeps none is heard as it is written.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "Platform/AudioPriority.h"
#include "RealTime/quavel_rt.h"

namespace quavel {

class HeardClock {
public:
    using Clock = std::chrono::steady_clock;
    using Meter = std::array<float, QUAVEL_METER_CHANNELS>;

    // Set while the output thread does not run; the device is written
    // `periodFrames` at a time, and plays `pace` times faster than real time
    // (tests and benchmarks).
    void setRates(unsigned deviceRate, double streamRate, unsigned long periodFrames, double pace = 1.0);
    // Nothing is heard ahead of the render any more: the output starts with
    // `rendered` frames rendered, or ended (clocked false: the position is
    // the render's).
    void reset(int64_t rendered, bool clocked);
    // Output thread: a period was written by `now`, ending at device frame
    // `device` and stream frame `stream`, with the render's levels of it
    // (peaks, mean squares; a negative mean square: none).
    void noteWritten(uint64_t device, int64_t stream, const Meter& peak, const Meter& meanSquare, Clock::time_point now);
    // Output thread: what was written past device frame `device` (stream
    // frame `stream`) is written again: it is not heard.
    void rewound(uint64_t device, int64_t stream);
    // Output thread: the device told its `delay` (negative: it cannot tell,
    // it ran dry) with `written` device frames written, of which a sound
    // server holds `queued` (negative: not told); what it played is released
    // to the position and the levels. `advancing` while the device plays on.
    void look(uint64_t written, long delay, long queued, bool advancing, Clock::time_point now);

    // The stream frame being heard, of the `rendered` frames the render
    // callback gave so far. Any thread.
    int64_t heardFrame(int64_t rendered, Clock::time_point now = Clock::now()) const;
    // The peak (the mean square, -1 when none) of a channel's frames heard
    // by `now` since the last take of the same kind: the periods the
    // position passed, also between two looks. One thread takes each kind.
    float takePeak(unsigned channel, Clock::time_point now = Clock::now());
    float takeMeanSquare(unsigned channel, Clock::time_point now = Clock::now());

private:
    // A period written and not yet heard: where it ends, in device and stream
    // frames, and its levels.
    struct Written {
        uint64_t device = 0;
        int64_t stream = 0;
        Meter peak{};
        Meter squares{};  // sums of squares
        uint64_t frames = 0;
        Clock::time_point at;  // when it was written
    };
    // Levels heard and not yet taken.
    struct Levels {
        Meter peak{};
        Meter squares{};
        std::array<uint64_t, QUAVEL_METER_CHANNELS> frames{};
    };
    // The delay as the position takes it: after a drop-out, what the server
    // holds while its own count is off (see look()). Output thread.
    long recount(uint64_t written, long delay, long queued);
    // The most the device can have played by `now`: none of a period before
    // it was written. mutex_ held.
    double playable(Clock::time_point now) const;
    // Device frames of the stream played since heardAt_, by `now`, on the
    // device's clock. mutex_ held.
    double playedSince(Clock::time_point now) const;
    void release(const Written& period);  // mutex_ held
    // The levels of the periods the position passed by `now` go to the
    // meters, once each (the device's count runs on between looks as the
    // position does). mutex_ held.
    void releaseLevels(Clock::time_point now);
    void addLevels(const Written& period);  // mutex_ held
    void popHeard();                      // mutex_ held: the oldest period unheard was heard

    // The output thread writes often and at the audio priority; the engine's
    // and the views' threads read all the time: they inherit its priority.
    mutable InheritingMutex mutex_;
    unsigned deviceRate_ = 0;               // guarded
    double pace_ = 1.0;                     // guarded
    static constexpr size_t kUnheardCap = 64;        // periods; a device queues far fewer
    std::array<Written, kUnheardCap> unheard_;       // guarded: a ring, oldest at unheardHead_
    size_t unheardHead_ = 0, unheardCount_ = 0;      // guarded
    uint64_t baseDevice_ = 0;               // guarded: the end of the last period heard whole
    int64_t baseStream_ = 0;                // guarded
    double streamRate_ = 0;                 // guarded: stream frames a second
    bool clocked_ = false;                  // guarded: the position is the device's, not the render's
    int64_t heardStream_ = 0;               // guarded: the stream frame heard at heardAt_
    int64_t writtenStream_ = 0;             // guarded: the last stream frame written
    bool advancing_ = false;                // guarded: the device plays on from heardAt_
    Clock::time_point heardAt_;             // guarded
    uint64_t heardDevice_ = 0;              // guarded: device frames heard at heardAt_
    double heardDeviceExact_ = 0;           // guarded: the same, counted on the device's clock
    double leadFrames_ = 0;                 // guarded: device frames it plays from heardAt_ before what was written
    uint64_t toldBefore_ = 0;               // guarded: device frames played as the device told at the last look
    Clock::time_point followFrom_;          // guarded: what the device tells is taken as told until then
    Levels heard_;                          // guarded
    uint64_t leveled_ = 0;                  // guarded: the end of the last period whose levels were released
    // Output thread: the server's count of what it played is off, and what it
    // held and what was written at the last look.
    unsigned long periodFrames_ = 0;
    bool recounting_ = false;
    // Output thread: the device told a delay since the start; its count is in
    // doubt since it ran dry after that (see look()).
    bool toldDelay_ = false;
    bool inDoubt_ = false;
    long queuedAtLook_ = 0;
    uint64_t writtenAtLook_ = 0;
};

}  // namespace quavel
