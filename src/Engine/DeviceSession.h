#pragma once
// The output device as the playback core holds it: exclusive use, the rate the
// device runs at (switched per stream and given back at the end), the output
// configured for one stream's format (DoP or PCM, with PCM in place of DoP
// where the output refuses DoP), the volume pushed to the real-time state, the
// drain before a change of format and the release at shutdown.
//
// Thread rules: the decode thread drives it (after that thread ended, the
// thread that shuts the core down); setVolume and applyVolume may run on any
// thread and take only `volumeLock_`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Engine/OutputPort.h"
#include "Engine/TrackDecoder.h"
#include "Platform/CallLimits.h"
#include "RealTime/quavel_rt.h"
#include "Records/EngineTypes.h"

namespace quavel {

class DeviceSession final {
public:
    // Brings the ring to a stream's rate and channel count; the output is stopped.
    using PrepareRing = std::function<void(double rate, int channels)>;
    // Opens the track being configured again under `pcm` (DSD converted to PCM)
    // and returns its decoder.
    using ReopenAsPcm = std::function<const TrackDecoder&(const CoreConfig& pcm)>;

    // `pace` is the output's speed-up of real time (tests); 1 plays in real time.
    // `stallSeconds`: how long the output waits for a device that takes nothing.
    DeviceSession(quavel_rt* rt, std::unique_ptr<OutputPort> output, double pace, double stallSeconds = limits::kOutputStallSeconds);
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    OutputPort& output() { return *output_; }
    const OutputPort& output() const { return *output_; }

    // Configures the device and the output for `decoder`'s stream: exclusive use
    // as the settings ask (and of no other device), the device's rate, the ring
    // (through `prepareRing`) and the output. Where the output refuses DoP the
    // track is reopened as PCM and that is configured instead. Returns the
    // state to report; the caller publishes it, then calls applyVolume. Throws
    // OutputError, DecodeError (no device) or what `reopenAsPcm` throws; until
    // a configure succeeds, configured() is false.
    OutputState configure(const TrackDecoder& decoder, const CoreConfig& cfg, const PrepareRing& prepareRing,
                          const ReopenAsPcm& reopenAsPcm);
    // An output stays configured for its format until configure fails or forget
    // is called; a following track of the same format joins it gaplessly.
    bool configured() const { return key_.has_value(); }
    void forget() { key_.reset(); }

    // Marks the stream active and starts the output; throws OutputError.
    void start();
    // Stops the output (no render call runs after it) and marks the stream inactive.
    void stop();
    // The same at a stream's end (after playOut), once the device has played
    // out what it holds: the stream's last frames are heard. False when
    // `interrupted` says to give up first (it waits in `waitForWork` as
    // playOut does): the drain goes on, finishing() says so, and a stop() or
    // configure drops what is left at once.
    bool finish(const std::function<bool()>& interrupted, const std::function<void(std::optional<double>)>& waitForWork);
    bool finishing() const { return finishing_ && output_->isRunning(); }
    // Waits until `written` frames were rendered, or the output stopped or
    // failed (the rest will never play), then marks the stream inactive so the
    // output's idle periods count no underrun. False, with nothing changed, when
    // `interrupted` says to give up first. In between it sleeps in `waitForWork`
    // until the caller is woken (an output's period, a command), at most the
    // seconds given: the time the rest takes to play, none while paused.
    bool playOut(int64_t written, const std::function<bool()>& interrupted,
                 const std::function<void(std::optional<double>)>& waitForWork);

    // Gives up exclusive use (playback stopped).
    void endExclusive();
    // After the decode thread ended: output stopped and closed, exclusive use
    // released, every device given back the rate it had before the first switch.
    void release();

    // Any thread. DoP output is always bit-exact at unity gain; otherwise the
    // output is bit-exact at a gain of exactly 1, and when `bitExact` is wished
    // and the gain is at least 0.9999.
    void setVolume(float volume, bool bitExact);
    void applyVolume();

private:
    OutputState configureFor(const TrackDecoder& decoder, const CoreConfig& cfg, const PrepareRing& prepareRing);
    // Stores the volume and bit-exact flag in the real-time state; volumeLock_ is held.
    void publishVolume();

    struct Key {
        double rate = 0;
        int channels = 0;
        bool dop = false;
        uint32_t device = 0;
    };

    quavel_rt* rt_;
    std::unique_ptr<OutputPort> output_;
    const double pace_;
    const double stallSeconds_;
    std::optional<Key> key_;
    uint32_t hogged_ = 0;
    bool finishing_ = false;  // a finish was given up on with the drain under way
    std::map<uint32_t, double> originalRates_;

    // Guarded by volumeLock_: read and published together, so a caller that read
    // older values can never store them after a newer call.
    std::mutex volumeLock_;
    float volume_ = 1.0f;
    bool volumeBitExact_ = true;
    bool dop_ = false;
};

}  // namespace quavel
