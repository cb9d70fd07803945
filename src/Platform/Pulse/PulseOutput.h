#pragma once
// A connection to the sound server over libpulse (PulseAudio, or PipeWire's
// pulse server) with at most one playback stream of 16-bit stereo at
// 44.1 kHz: the sinks it offers, and a stream that can be written, corked,
// drained, moved to another sink and given a volume; its modules. The server's own
// thread runs libpulse's callbacks; every call here takes its lock, so any
// thread may call, one writer at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/CallError.h"
#include "Platform/CallLimits.h"

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

namespace quavel::pulse {

// A failure of the sound server or of a call to it, with libpulse's text.
class PulseError : public CallError {
public:
    explicit PulseError(const std::string& message) : CallError({}, 0, message) {}
};

struct Sink {
    std::string name;         // the server's name for it
    std::string description;  // what people read
    bool airPlay = false;     // an AirPlay (RAOP) speaker
};

class PulseOutput {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kFrameBytes = 4;

    // The longest any call waits for the server's answer: one that stopped
    // answering fails the call with PulseError instead of holding its caller.
    static constexpr double kAnswerSeconds = limits::kServerAnswerSeconds;

    // Connects to the server the environment names (no autospawn), whose
    // answers are waited for at most answerSeconds. Throws PulseError when
    // none answers.
    explicit PulseOutput(const std::string& appName, double answerSeconds = kAnswerSeconds);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    std::vector<Sink> sinks();
    // Loads the server's module `name` (no arguments) unless it is loaded
    // already: its index when this call loaded it, nullopt when it was there.
    // Throws PulseError when the server refuses or cannot load it.
    std::optional<uint32_t> loadModule(const std::string& name);
    // Unloads the module of that index. Throws PulseError when the server refuses.
    void unloadModule(uint32_t index);

    // A new stream on `sink` (empty: the server's default) at `volume`
    // (linear, 0 … 1), replacing any open one. Throws PulseError.
    void open(const std::string& sink, double volume);
    void close();
    bool isOpen() const { return stream_ != nullptr; }
    // The server went away or the open stream failed: nothing more can be played.
    bool broken();

    // Writes `bytes`, waiting for room; returns the bytes written, fewer when
    // `keepGoing` turned false while waiting (checked whenever wake() is
    // called and whenever room appears) or the stream failed.
    size_t write(const char* data, size_t bytes, const std::function<bool()>& keepGoing);
    // Waits until everything written has been played; false as for write().
    bool drain(const std::function<bool()>& keepGoing);
    void cork(bool corked);
    // Frames of the stream the sink has played so far.
    uint64_t playedFrames();
    void setVolume(double volume);
    // Moves the open stream to another sink.
    void moveTo(const std::string& sink);
    // Wakes a write or drain that waits, to look at `keepGoing` again.
    void wake();

private:
    // Waits (the loop's lock held) for the operation, at most answerSeconds_;
    // false when the time ran out (the operation is cancelled).
    bool waitFor(pa_operation* op);
    // Waits (the loop's lock held) until `done`, at most answerSeconds_; false
    // when the time ran out.
    bool waitUntil(const std::function<bool()>& done);

    double answerSeconds_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

// The sinks of the sound server; empty when none answers.
std::vector<Sink> listSinks();

}  // namespace quavel::pulse
