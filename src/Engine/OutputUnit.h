#pragma once
// The output unit: binds a device, opens a stream on it, and runs the output
// thread that asks quavel_render for one period of non-interleaved floats (or
// integers, when the ring holds them and plays bit-exact), converts them exactly into the device's format (through our own libsoxr
// conversion when the device runs at another rate than the stream) and writes
// them. The playback core owns one unit and is its only user; configure,
// start, stop and uninitialize are called from one thread at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Engine/DeviceBackend.h"
#include "Engine/HeardClock.h"
#include "Engine/OutputError.h"
#include "Engine/PeriodConverter.h"
#include "Engine/ServerDepth.h"
#include "Engine/StallWatch.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "RealTime/quavel_rt.h"

namespace quavel {

// What the unit needs to know of the stream beyond rate and channels.
struct OutputOptions {
    int sourceBits = 0;  // bits of the source's integer samples; 0 when unknown or float
    bool dop = false;    // DoP-packed DSD: plays only unconverted at the stream's rate in >= 24-bit integers
    // The speed-up of the output thread's own pacing over real time (tests and
    // benchmarks set it); values that are not finite and above 0 count as 1.
    double pace = 1.0;
    // While playing (not paused), a device that takes no frame for this long
    // is waited for (OutputEvent::waits); one whose stream failed for good
    // ends the output thread with OutputError::stalled() (see StallWatch).
    double stallSeconds = limits::kOutputStallSeconds;
};

// How the running stream is set up (for the status and the signal path).
struct OutputInfo {
    std::string pcm;           // ALSA name the stream was opened on
    PcmFormat format = PcmFormat::S16_LE;
    unsigned deviceRate = 0;
    double streamRate = 0;
    unsigned channels = 0;
    bool converting = false;   // our libsoxr conversion runs
    unsigned long periodFrames = 0;
    unsigned long bufferFrames = 0;
};

// What the output thread tells the thread that controls it, besides the
// periods it writes.
enum class OutputEvent {
    soundGoes,  // the device took more than its buffer since the start, or since it was waited for: it plays
    // While playing, the device took nothing for stallSeconds (or far less
    // than it plays): the output waits for it, and goes on when it takes
    // audio again (soundGoes).
    waits,
    failed,     // the thread ended on its own, on deviceError()
};

class OutputUnit final {
public:
    // What a device that rewrites its queue may take back, and so what the
    // ring keeps of the frames read: more than such a device queues.
    static constexpr double kRewriteSeconds = 0.5;

    explicit OutputUnit(quavel_rt* rt, DeviceBackend* backend = nullptr);
    ~OutputUnit();
    OutputUnit(const OutputUnit&) = delete;
    OutputUnit& operator=(const OutputUnit&) = delete;

    // Leaves the unit initialised and stopped, or throws OutputError and
    // leaves it stopped and not initialised. Channels below 1 count as 1.
    void configure(uint32_t device, double sampleRate, int channels, const OutputOptions& options = {});
    // Called on the output thread after each period written. Set before start.
    void onPeriodWritten(std::function<void()> hook) { periodWritten_ = std::move(hook); }
    // Called on the output thread at each OutputEvent. Set before start.
    void onEvent(std::function<void(OutputEvent)> hook) { event_ = std::move(hook); }
    // Starts the output thread when initialised and not running; else
    // nothing. A stream given up at the last stop is opened again first
    // (throws OutputError as configure does).
    void start();
    // Stops the thread and drops what the device has queued. After it returns
    // no render call runs. A device that does not answer the drop in time is
    // given up: the unit is left not initialised until the next start.
    void stop();
    // Ends the stream at its end, on the output thread: it writes the period
    // under way (and the converter's last frames), and the device plays out
    // what it holds, the thread watching its delay a period at a time.
    // Returns at once: true when that is done and the unit stopped, false
    // while under way (ask again). A stop() meanwhile drops what is left at
    // once. A device that failed is stopped as by stop(); one that does not
    // play out in time is given up as there.
    bool finish();
    // Closes the stream: the output's end (the engine lets go of it). A
    // stream still running is stopped as by stop(), but nothing starts after:
    // its drop and close go to their thread at once instead of being waited
    // for (at quit, the last drain waits for them while the device answers).
    void uninitialize();
    // The render callback has something new to answer (a resume, a cut
    // asked of the ring, a volume set): a stream held at its device, whose
    // thread sleeps, renders once more, and one that writes over what its
    // device queued stops waiting for room and writes the change at once.
    void wake();

    bool isRunning() const { return running_; }
    bool isInitialized() const { return sink_ != nullptr; }
    // The configured stream writes integer samples of the ring unconverted:
    // an integer device format at the stream's own rate.
    bool takesIntegers() const { return sink_ != nullptr && !info_.converting && info_.format != PcmFormat::FLOAT_LE; }
    OutputInfo info() const { return info_; }
    // Whether the device the stream was last opened on answers (see
    // DeviceBackend::answers), or, after an open given up, the device it was
    // of. Never waits.
    bool answers() const {
        if (unansweredOpen_) return backend_.deviceAnswers(*unansweredOpen_);
        return info_.pcm.empty() || backend_.answers(info_.pcm);
    }
    // Device underruns recovered since the last start.
    uint64_t xruns() const { return xruns_.load(); }
    // Frames a sound server is kept ahead now (it deepens after the server ran
    // dry, or nearly, and comes back after a quiet while); on other devices
    // the buffer. 0 while not configured.
    unsigned long depthFrames() const { return depth_.depth(); }
    // The stream frame being heard, of the `rendered` frames the render
    // callback gave so far: the device's own delay is taken off while the
    // output runs on a device with a clock of its own. Any thread.
    int64_t heardFrame(int64_t rendered) const { return heard_.heardFrame(rendered); }
    // The peak (the mean square, -1 when none) of a channel's frames heard
    // since the last take of the same kind. One thread takes each kind.
    float takeHeardPeak(unsigned channel) { return heard_.takePeak(channel); }
    float takeHeardMeanSquare(unsigned channel) { return heard_.takeMeanSquare(channel); }
    // The error that ended the output thread (a device unplugged, one that
    // took no audio); nullopt while fine.
    std::optional<OutputError> deviceError() const;

private:
    // How the output thread ended, for the controlling thread's settle().
    enum class Ending {
        cancelled,  // a stop, or a failure (deviceError_): what is queued is dropped
        drained,    // the device played out what it held
        givenUp,    // the device did not play out in time
    };
    // What play() does next after a period was rendered while the player may be paused.
    enum class Held {
        no,       // the period is written
        asleep,   // the stream was held and woken: render again
        end,      // the thread ends
    };
    void run();
    void runStream();  // run's work, what it throws caught at the top
    void play();
    // Waits until the next period is due: for a device that takes any amount
    // at once, at the output's own pace; for a sound server, until its queue
    // fell below the depth. False when the thread must end.
    bool awaitTurn(std::chrono::steady_clock::time_point start, bool& paced);
    // While the player is paused, holds a device that can keep what it
    // queued and sleeps until woken; after, lets it go on. A finish ends the
    // sleep, the stream still held (playOut goes on from there).
    Held holdWhilePaused(bool silence, std::chrono::steady_clock::time_point& start);
    // Holds the stream where it stands, when its device can, or stops one
    // that played out all but the silence it was fed (false when neither),
    // and sleeps until woken: a resume, a cut, a stop, or, while
    // `untilFinish`, a finish.
    bool sleepHeld(bool untilFinish);
    // Drops the stream of a device that stops while paused once what it
    // queued before the silence was heard: true when it did.
    bool stopPlayedOut();
    // At the stream's end: while the player is paused, holds the stream as
    // holdWhilePaused does until it resumes, then lets it go on. How long it
    // was held (zero when it was not, or its device cannot hold and plays
    // out meanwhile); nullopt when the thread must end.
    std::optional<std::chrono::steady_clock::duration> holdAtTheEnd();
    // Lets a held stream go on (the player resumed): how long it was held,
    // the stall watch's and the depth's clocks standing still meanwhile;
    // nullopt when the thread must end (its device did not answer).
    std::optional<std::chrono::steady_clock::duration> letGo();
    // After a period was written: starts a stream kept shallow once it holds
    // its depth, and looks at the device's delay. False when the thread must end.
    bool afterWrite(unsigned long frames);
    // The end of a stream, played out inside the thread's loop: false when a
    // stop came first (it drops what is left).
    Ending playOut();
    // Writes `frames` of silence (a stream's end, for a server's prebuffer);
    // false when the thread must end.
    bool padWithSilence(long frames);
    // Keeps a sound server's stream at its depth (see ServerDepth): waits
    // until the queue fell a period below it; false when the thread must end
    // (stop, finish, stall).
    bool awaitDepth();
    // After a period was rendered and written: notes its end and levels.
    void noteWritten();
    // The device took `frames` from the stream: told to the stall watch.
    void noteTaken(uint64_t frames);
    // Reads the device's delay (returned; negative when it cannot tell) and
    // releases what it played to the heard clock; `advancing` while the
    // device plays on.
    long look(bool advancing);
    // Writes the period; on a device that rewrites, a change seen while
    // waiting for room leaves the rest (`left` frames) to be rendered again.
    bool writeAll(const uint8_t* bytes, unsigned long frames, unsigned long* left = nullptr);
    // The render would find the ring short of the period (a cut not yet
    // written again, a late decoder): waits while the device holds more than
    // half a period, and for a period after a rewrite took frames back
    // whatever it holds, rather than play silence or the old frames on; one
    // that stands still meanwhile is watched as one that takes nothing
    // (watchStall()). False when the thread must end.
    bool awaitRing(unsigned long frames);
    // A write failed with `n`: recovers the stream; false when the thread must end.
    bool recoverFrom(long n);
    // A write failed with `n` again after the stream recovered: the device
    // refuses it, and the thread ends with OutputError::stalled() (unless a
    // stop came first).
    void refused(long n);
    // After a write took nothing: waits a little for room; false when the
    // thread must end (stopped).
    bool awaitRoom();
    // The stall watch's look: a device that stalled (see StallWatch).
    bool stallDue();
    // The stall watch's look while waiting on the device: a stalled one is
    // waited for, and said so once.
    void watchStall();
    // Tells the sink whether its device takes what it is given, when that changed.
    void noteAnswering(bool yes);
    // The device failed for good (deviceError_ is set to the write `n`'s
    // failure): waits for stop, and after limits::kGoneDeviceSeconds ends the
    // output with it, the device given up (OutputError::unavailable), never a
    // stall: one that said it is gone is not waited for. A device that went
    // away is the player's to handle first: it waits for its return. Paused
    // meanwhile, the stream is lost (OutputError::lost), as one that failed
    // while paused.
    void holdFailed(long n, std::string detail);
    // After the thread ended: readies a played-out stream for the next write
    // or drops what is queued; a stream whose device stalled, did not
    // answer in time, or is gone, is given up.
    void settle(bool ending);
    void halt(bool ending);  // stop(), or the one in uninitialize()
    // Writes what the rate converter still holds (the thread, at a stream's end).
    void flushConverter();
    bool finishing() const;
    bool stopping() const;
    // Frames taken back by a rewrite are still to be rendered again: a
    // finish waits for them.
    bool owing() const;
    // The output thread's turn ends: a stop, or a finish with nothing owed. mutex_ held.
    bool endsTurn() const;
    // Takes back what the device queued from half a period past now, and
    // the render reads it again (a rewriting device's change); `unwritten`
    // frames rendered but not written are read again too.
    void rewrite(unsigned long unwritten = 0);
    // The device did not answer a call in time: the thread ends with
    // OutputError::unanswered() (unless a stop came first).
    void stalled();

    quavel_rt* rt_;
    DeviceBackend& backend_;
    std::unique_ptr<PcmSink> sink_;  // the open stream; owned by the controlling thread, used by the output thread
    std::unique_ptr<PeriodConverter> converter_;
    OutputInfo info_;
    double pace_ = 1.0;
    // What the stream was configured with, to open it again after a stop gave it up.
    struct Configured {
        uint32_t device;
        double sampleRate;
        int channels;
        OutputOptions options;
    };
    std::optional<Configured> configured_;
    // The device whose last open was given up, not answered in time (a sound
    // server that stopped); controlling thread.
    std::optional<uint32_t> unansweredOpen_;
    std::function<void()> periodWritten_;
    std::function<void(OutputEvent)> event_;
    bool running_ = false;
    bool unanswered_ = false;  // output thread: the sink was told its device does not answer
    bool rewrites_ = false;    // the sink writes over its queue, unconverted: changes are rewritten
    // Output thread: while paused, the stream is held at its device since then.
    std::optional<std::chrono::steady_clock::time_point> heldSince_;
    unsigned long silentWritten_ = 0;  // output thread: silence written since the pause, held nowhere
    uint64_t owed_ = 0;        // output thread: frames rendered before the last rewrite
    std::chrono::steady_clock::time_point tookBack_{};  // output thread: when the last rewrite took frames back
    std::thread thread_;
    // A stop ends the output thread's waits at once: its call to the device
    // under way is given up, and its wait for room (an eventfd) ends. A
    // wake() ends that wait too (the thread reads the eventfd back).
    BoundedCalls::Cancel cancel_;
    int wakeFd_ = -1;

    // The output thread runs at the audio priority and takes this lock often;
    // other threads take it too (the engine asks for deviceError() all the
    // time): they inherit its priority.
    mutable InheritingMutex mutex_;  // guards stop_, closing_, finish_ and nudged_ (with wake_) and deviceError_
    InheritingCondition wake_;
    bool stop_ = false;
    bool closing_ = false;  // the stop is the output's end (uninitialize): its drop is not waited for
    bool finish_ = false;  // the thread ends after the period it writes, keeping what the device holds
    bool nudged_ = false;  // wake() was called since the held thread last looked
    std::atomic<bool> ended_{false};  // the output thread has nothing more to do
    uint64_t written_ = 0;            // output thread: device frames handed to the sink
    Ending ending_ = Ending::cancelled;  // written by the thread before ended_
    std::optional<bool> dropped_;        // written by the thread before ended_: it dropped the stream at a stop, in time or not
    std::optional<OutputError> deviceError_;
    std::atomic<uint64_t> xruns_{0};

    StallWatch stall_;   // output thread
    ServerDepth depth_;  // output thread, but for depthFrames()
    HeardClock heard_;   // written by the output thread, read by any
};

}  // namespace quavel
