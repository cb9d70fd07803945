#pragma once
// A connection to the sound server over libpulse (PulseAudio, or PipeWire's
// pulse server) with at most one playback stream: the sinks it offers, and a
// stream that can be written, corked, drained, moved to another sink and
// given a volume; its modules. A stream of 16-bit stereo at 44.1 kHz (the
// AirPlay speakers) is written waiting for room; a stream of a given format
// (a player's own) is written without waiting, and can be written again over
// what it queued that the server has not played. The server's own thread
// runs libpulse's callbacks; every call here takes its lock, so any thread
// may call, one writer at a time.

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
#include "Platform/UniqueFd.h"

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

// A stream's samples, as a player writes them.
enum class Sample { s16, s24, s24in32, s32, float32 };

// A stream of a player's own: its format, how much the server queues ahead
// (which it holds before it plays, at the start and again after it ran
// dry), and how much it asks for at a time.
struct StreamSpec {
    Sample sample = Sample::s16;
    unsigned rate = 44100;
    unsigned channels = 2;
    size_t queueBytes = 0;
    size_t requestBytes = 0;
    std::string name;  // what the server shows of it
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
    // `server` names another server ("unix:<socket>", as PULSE_SERVER does).
    explicit PulseOutput(const std::string& appName, double answerSeconds = kAnswerSeconds,
                         const std::string& server = {});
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
    // A stream of `spec` on `sink` at full volume, held (hold(false) starts
    // it, once it holds spec.queueBytes). Throws PulseError.
    void open(const std::string& sink, const StreamSpec& spec);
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

    // ---- a stream of a player's own (open(sink, spec)); none of these waits
    // longer than it is told.
    // Bytes the stream takes now without waiting; 0 when none, or when the
    // stream failed (broken() tells).
    size_t writable();
    // Writes `bytes` (at most writable()), `back` bytes before the end of
    // what was written: what was queued from there on is replaced, and what
    // the server played of it meanwhile stays played. False when the stream failed.
    bool write(const void* data, size_t bytes, size_t back);
    // Waits at most `milliseconds` for room: 1 when there is some (or the
    // stream failed), 0 when the time ran out or `wakeFd` (an eventfd) became
    // readable.
    int awaitWritable(int milliseconds, int wakeFd);
    // Bytes written that the server has not taken from the stream yet, as
    // its last timing answer and its clock since tell; nullopt before any.
    std::optional<size_t> queued();
    // Microseconds until a byte written now is heard (the sink's own latency
    // included), on the same estimate; nullopt before any answer.
    std::optional<uint64_t> latency();
    // Bytes written that the server has not played and takes back when they
    // are written over: its stream's queue, and what its sink rendered ahead
    // of it where the sink takes that back (one of PulseAudio's own whose
    // latency it sets, as a card's under timer scheduling or a null sink;
    // other sinks, and PipeWire's, play what they took). The same estimate.
    std::optional<size_t> rewritable();
    // The stream's sink takes back what it rendered ahead (as rewritable()
    // tells): a write over it is taken back at once, however late it lands.
    bool takesBack();
    // Drops what the stream queued; waits at most `seconds` for the server to
    // say so: false when it did not (what is written next follows in order).
    bool flush(double seconds);
    // Plays what is queued though it is less than the stream waits for; at
    // most `seconds` as for flush() (0: not waited for).
    bool trigger(double seconds);
    // Holds the stream where it is, or lets it go on; not waited for.
    void hold(bool corked);
    // Asks the server to play out what is queued (less than the stream waits
    // for too); not waited for: played() tells when it did. A write, a flush
    // or a close withdraws the question.
    void playOut();
    // What was written is played to its end (playOut() was answered), or the stream failed.
    bool played();

private:
    // Waits (the loop's lock held) for the operation, at most answerSeconds_;
    // false when the time ran out (the operation is cancelled).
    bool waitFor(pa_operation* op);
    // Waits (the loop's lock held) until `done`, at most answerSeconds_; false
    // when the time ran out.
    bool waitUntil(const std::function<bool()>& done);
    bool waitUntil(const std::function<bool()>& done, double seconds);
    // Waits (the loop's lock held) for the operation at most `seconds` (0:
    // not at all), leaving it to run when the time ran out.
    bool waitBriefly(pa_operation* op, double seconds);
    // Connects the stream made on `sink` with `attr` and `flags` (libpulse's
    // types, not named here), and waits for it to be ready. Throws PulseError.
    void connect(const std::string& sink, const void* attr, int flags, double volume);

    double answerSeconds_;
    // Made readable by the server's thread whenever the stream's room or state
    // changes: awaitWritable() waits on it.
    UniqueFd roomFd_;
    void roomChanged();  // on the server's thread
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_operation* playOut_ = nullptr;  // the server's drain under way
    void forgetPlayOut();              // the loop's lock held
    // Whether the stream's sink takes back what it rendered ahead, as the
    // server last told of the sink it plays on (asked again when the stream
    // moves); false until it told. The loop's lock held.
    bool sinkTakesBack_ = false;
    bool serverRewinds_ = false;        // the server is PulseAudio's own
    // When hold(false) last let the stream go on, in microseconds of the
    // server's timestamps (the system's time). The loop's lock held.
    uint64_t wentOnUsec_ = 0;
    pa_operation* sinkAsk_ = nullptr;   // the question under way
    void askSink();
    void forgetSinkAsk();
    // The server names itself PulseAudio's own (waited for as any call).
    bool isPulseAudio();
    // Bytes written that the server has not read by now, and its sink's own
    // latency, as its last timing answer and its clock since tell; nullopt
    // before any. The loop's lock held.
    struct Timing {
        int64_t unread = 0;
        uint64_t sinkUsec = 0;
    };
    std::optional<Timing> timing();
};

// The sinks of the sound server; empty when none answers.
std::vector<Sink> listSinks();

}  // namespace quavel::pulse
