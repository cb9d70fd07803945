#pragma once
// What a sound server's sink renders, read as it comes by a child process of
// its own (so a test that stops its own process to act a freeze does not stop
// the listener). Two kinds of sink:
// - a pipe sink, read from its FIFO: it keeps the system's clock and cannot
//   take back what it rendered, so a stream's every frame is recorded as a
//   listener hears it;
// - a null sink, read from its monitor by `parec`: it keeps a clock of its
//   own, renders far ahead of what is heard and takes back (rewinds) what it
//   rendered when a stream joins, ends a dry spell or is written over, as a
//   desktop's sound card under a timer-scheduled server does. Its monitor
//   passes on what the sink rendered once it can no longer be taken back, so
//   the recording is what was heard, in order; it is read in the fragments of
//   parec's own latency, which asks nothing of the sink's, and comes late
//   by as much. But for one stretch: the first of the server's memory blocks
//   the sink filled when it last rendered ahead. Where the sink takes back
//   part of that block, the monitor passes the block on as first rendered
//   and drops what the sink renders there again: a stream that joins just
//   after the sink rendered ahead is recorded from that block's end, its
//   frames before it silent, though the sink played them.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quavel::test {

class SchedulerWaits;

// What the sink renders: the server's sample format name, its rate, and the
// bytes of one frame.
struct PipeSinkFormat {
    std::string sample = "s16le";
    int rate = 44100;
    int channels = 2;
    int frameBytes = 4;
};

// Which sink the recording is of.
enum class SinkKind { pipe, null };

class PipeSinkRecording {
public:
    // Makes the FIFO in `dir`; the server's command from sinkCommand() (a
    // pipe sink), or the monitor reader start() runs (a null sink), writes into it.
    explicit PipeSinkRecording(const std::string& dir, PipeSinkFormat format = {}, SinkKind kind = SinkKind::pipe);
    ~PipeSinkRecording();
    PipeSinkRecording(const PipeSinkRecording&) = delete;
    PipeSinkRecording& operator=(const PipeSinkRecording&) = delete;

    // The command that loads the sink `name` in its format (by default
    // 44.1 kHz, 16-bit stereo).
    std::string sinkCommand(const std::string& name);
    const PipeSinkFormat& format() const { return format_; }
    // The most frames of a stream's start the recording may hold as silence
    // where the sink played them (the monitor's stretch above): none on a
    // pipe sink, one of the server's memory blocks on a null sink.
    size_t startMayMiss() const;
    // Starts reading (once the server that loaded the sink runs); a null
    // sink's monitor is read from the server `server` ("unix:<socket>"),
    // and the call returns once the first of it came.
    void start(const std::string& server = {});
    // Everything the streams played, once the sink has played silence a
    // while past them (or, when it does not, after 20 s).
    std::string stop();
    // What the sink rendered from byte `from` on (see size()), once it has
    // played silence a while past the streams' sound (or after 20 s); the
    // recording goes on.
    std::string heardFrom(size_t from) const;
    // What the sink rendered so far, while the recording goes on.
    std::string soFar() const;
    // The same from byte `from` on (a long recording's newest part), and how
    // many bytes there are so far.
    std::string since(size_t from) const;
    size_t size() const;
    // The frame of the recording (its index, in frames of its format) the
    // sink plays at `t` on its clock, the system's: the moment of sound. The
    // sink writes a block of frames (its latency, some 23 ms) as the block
    // begins to play, so the recording runs up to a block ahead of the
    // sound. nullopt before anything was read. Any time, during or after.
    std::optional<double> frameAt(std::chrono::steady_clock::time_point t) const;
    // When the sink rendered the recording's frames from `from` up to `to`:
    // a block before the first is heard, through the last. A stream that ran
    // dry then left them silent. nullopt before anything was read.
    using Span = std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>;
    std::optional<Span> renderedDuring(size_t from, size_t to) const;

    // The process that reads the FIFO, -1 before start() and after stop().
    pid_t reader() const { return reader_; }

    // The default format's (HoleCounter reads 16-bit stereo).
    static constexpr int kRate = 44100;
    static constexpr int kFrameBytes = 4;

private:
    void end();  // ends the reader
    // Waits until the recording from byte `from` on has sound and then 0.2 s
    // of silence, at most 20 s.
    void awaitSettled(size_t from) const;
    // When the recording's frame 0 was heard, in ns of CLOCK_MONOTONIC.
    std::optional<int64_t> origin() const;

    PipeSinkFormat format_;
    SinkKind kind_;
    std::string sink_;  // the sink's name, from sinkCommand()
    std::string fifo_;
    std::string file_;
    std::string times_;  // (CLOCK_MONOTONIC ns, recording offset in bytes) of each read
    pid_t reader_ = -1;
    pid_t monitor_ = -1;  // the null sink's monitor reader, writing into the FIFO
};

// Which of a recording's frames (16-bit stereo: left, right) a stream wrote.
using OursFrame = std::function<bool(int16_t left, int16_t right)>;
// The holes in a recording: stretches of other sound (the silence a sink
// plays for a stream that ran dry) between frames `ours` names, each as its
// length in frames; fed the recording piece by piece, in whole frames.
class HoleCounter {
public:
    explicit HoleCounter(OursFrame ours) : ours_(std::move(ours)) {}
    void feed(const std::string& bytes, size_t from = 0);
    const std::vector<size_t>& found() const { return found_; }
    // Where each hole found begins: frames since the first fed.
    const std::vector<size_t>& starts() const { return starts_; }

private:
    OursFrame ours_;
    bool begun_ = false;
    size_t gap_ = 0;
    size_t fed_ = 0;
    std::vector<size_t> found_, starts_;
};
// The holes from frame `from` of a recording on.
std::vector<size_t> holes(const std::string& recording, const OursFrame& ours, size_t from = 0);
// How many holes there are.
int dropOuts(const std::string& recording, const OursFrame& ours, size_t from = 0);
// The stretches of silent frames (every byte 0) between a recording's first
// sound and its last, in frames of `frameBytes` bytes: the holes in a stream
// of which no frame is silent (noise), in any sample format.
std::vector<size_t> silentStretches(const std::string& recording, size_t frameBytes);

// A hole in a recording: where it begins and how long it lasts, in frames.
struct Hole {
    size_t at = 0;
    size_t frames = 0;
};
// How long a hole lasted and what kept the stream from being fed meanwhile:
// seconds the server's threads, the program's output thread and its other
// threads waited, ready to run, for a CPU while the sink rendered it.
struct HoleWaits {
    double length = 0;
    double server = 0;
    double output = 0;
    double program = 0;
    // The server's wait while it lasted accounts for it: a stream whose
    // server stood that long ran dry (a few milliseconds more as the server,
    // running again, asks for more and the output thread answers).
    bool explained() const;
    // "meanwhile the server waited 3.0 ms (for a CPU, or held), the output
    // thread 0.0 ms and the program's other threads 1.2 ms for a CPU"
    std::string meanwhile() const;
    // "a hole of 12.0 ms at 1.234 s of the recording; meanwhile …"
    std::string said(const Hole& hole, int rate) const;
};
HoleWaits waitsDuring(const PipeSinkRecording& recording, const SchedulerWaits& waits, const Hole& hole);
// A stream that must never break off: each hole of `recording` the server's
// waits while it lasted do not explain fails the test, said with `what`; the
// others are printed.
void expectHolesExplained(const std::string& what, const std::vector<Hole>& holes, const PipeSinkRecording& recording,
                          const SchedulerWaits& waits);

}  // namespace quavel::test
