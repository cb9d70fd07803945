#pragma once
// What a sound server's pipe sink renders, read from its FIFO as it comes by
// a child process of its own (so a test that stops its own process to act a
// freeze does not stop the listener). The sink keeps the system's clock and
// cannot take back what it rendered, so a stream's every frame is recorded as
// a listener hears it. (A null sink's monitor is no such record: a stream that
// joins the sink makes it render again what it rendered ahead, and the
// monitor, which already passed that on, skips the stream's first part, the
// more the deeper the stream's buffer.)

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

// What the sink renders: the server's sample format name, its rate, and the
// bytes of one frame.
struct PipeSinkFormat {
    std::string sample = "s16le";
    int rate = 44100;
    int channels = 2;
    int frameBytes = 4;
};

class PipeSinkRecording {
public:
    // Makes the FIFO in `dir`; the server's command from sinkCommand() writes into it.
    explicit PipeSinkRecording(const std::string& dir, PipeSinkFormat format = {});
    ~PipeSinkRecording();
    PipeSinkRecording(const PipeSinkRecording&) = delete;
    PipeSinkRecording& operator=(const PipeSinkRecording&) = delete;

    // The command that loads the sink `name` in its format (by default
    // 44.1 kHz, 16-bit stereo).
    std::string sinkCommand(const std::string& name) const;
    const PipeSinkFormat& format() const { return format_; }
    // Starts reading (once the server that loaded the sink runs).
    void start();
    // Everything the streams played, once the sink has played silence a
    // while past them (or, when it does not, after 20 s).
    std::string stop();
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

    // The process that reads the FIFO, -1 before start() and after stop().
    pid_t reader() const { return reader_; }

    // The default format's (HoleCounter reads 16-bit stereo).
    static constexpr int kRate = 44100;
    static constexpr int kFrameBytes = 4;

private:
    void end();  // ends the reader

    PipeSinkFormat format_;
    std::string fifo_;
    std::string file_;
    std::string times_;  // (CLOCK_MONOTONIC ns, recording offset in bytes) of each read
    pid_t reader_ = -1;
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

}  // namespace quavel::test
