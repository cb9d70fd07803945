#pragma once
// The output the playback core drives: the output unit in the program, a
// port whose render calls the test makes itself in the core's tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/OutputUnit.h"

namespace quavel {

class OutputPort {
public:
    virtual ~OutputPort() = default;
    // Leaves the port initialised and stopped, or throws OutputError.
    virtual void configure(uint32_t device, double sampleRate, int channels, const OutputOptions& options) = 0;
    virtual void start() = 0;          // throws OutputError
    virtual void stop() = 0;           // no render call runs after it returns
    // At a stream's end: as stop(), once the device has played out what it
    // holds. Returns at once: false while that is under way (ask again), true
    // once stopped; a stop() meanwhile drops what is left at once. An output
    // without a device of its own just stops.
    virtual bool finish() {
        stop();
        return true;
    }
    // The output's end, nothing starting after: stops it (when running) and closes it.
    virtual void uninitialize() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isInitialized() const = 0;
    // Set when the device failed while playing (unplugged).
    virtual std::optional<OutputError> deviceError() const = 0;
    // Called from the output's thread after each period it took from the ring
    // (not from the render callback). Set once, before the first start.
    void onPeriodTaken(std::function<void()> hook) { periodTaken_ = std::move(hook); }
    // Called from the output's thread at each OutputEvent. Set once, before the first start.
    void onEvent(std::function<void(OutputEvent)> hook) { event_ = std::move(hook); }
    // Something changed that the render callback answers while paused (the
    // pause itself, a cut asked of the ring): an output asleep at a held
    // device renders again.
    virtual void wake() {}
    // Whether the device the stream was last opened on answers (a sound
    // server that stopped answering does not). Never waits.
    virtual bool answers() const { return true; }
    // The ALSA PCM the stream is open on; empty when not known.
    virtual std::string pcm() const { return {}; }
    // The stream frame being heard of the `rendered` frames: an output whose
    // device has a delay of its own takes it off. Any thread.
    virtual int64_t heardFrame(int64_t rendered) const { return rendered; }
    // Fills `out` with the levels (OutputUnit::takeHeardPeak, ...MeanSquare)
    // of the frames heard since the last take, one per channel, when the
    // output measures them as it hears them; false when the render
    // callback's own are heard as rendered.
    virtual bool takeHeardPeaks(std::vector<float>& out) { return false; }
    virtual bool takeHeardMeanSquares(std::vector<float>& out) { return false; }

    // The output unit over the shared device backend.
    static std::unique_ptr<OutputPort> unit(quavel_rt* rt);

protected:
    void periodTaken() const {
        if (periodTaken_) periodTaken_();
    }
    void event(OutputEvent e) const {
        if (event_) event_(e);
    }

private:
    std::function<void()> periodTaken_;
    std::function<void(OutputEvent)> event_;
};

}  // namespace quavel
