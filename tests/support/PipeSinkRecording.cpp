#include "support/PipeSinkRecording.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/AudioFixtures.h"
#include "support/SchedulerWaits.h"
#include "support/Tools.h"

namespace quavel::test {

PipeSinkRecording::PipeSinkRecording(const std::string& dir, PipeSinkFormat format, SinkKind kind)
    : format_(std::move(format)), kind_(kind), fifo_(dir + "/sink.fifo"), file_(dir + "/sink.raw"), times_(dir + "/sink.times") {
    ::mkfifo(fifo_.c_str(), 0600);
}

std::string PipeSinkRecording::sinkCommand(const std::string& name) {
    sink_ = name;
    const std::string format =
        " format=" + format_.sample + " rate=" + std::to_string(format_.rate) + " channels=" + std::to_string(format_.channels);
    if (kind_ == SinkKind::null) return "load-module module-null-sink sink_name=" + name + format;
    return "load-module module-pipe-sink sink_name=" + name + " file=" + fifo_ + format + " use_system_clock_for_timing=yes";
}

size_t PipeSinkRecording::startMayMiss() const {
    // The server's memory blocks are 64 KiB.
    return kind_ == SinkKind::null ? size_t(64 * 1024 / format_.frameBytes) : 0;
}

void PipeSinkRecording::start(const std::string& server) {
    if (reader_ > 0) return;
    if (kind_ == SinkKind::null) {
        // At parec's own latency: a reader that asked for less would keep the
        // sink from rendering ahead.
        const std::vector<std::string> args = {toolPath("parec"), "--server=" + server, "--device=" + sink_ + ".monitor",
                                               "--raw", "--format=" + format_.sample, "--rate=" + std::to_string(format_.rate),
                                               "--channels=" + std::to_string(format_.channels)};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string fifo = fifo_;
        const pid_t parent = ::getpid();
        monitor_ = ::fork();
        if (monitor_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(0);
            const int out = ::open(fifo.c_str(), O_WRONLY);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    const std::string fifo = fifo_, file = file_, times = times_;
    const pid_t parent = ::getpid();
    reader_ = ::fork();
    if (reader_ != 0) {
        // The monitor is read once its first bytes (the idle sink's silence)
        // came: a stream started before would be recorded from the middle.
        if (kind_ == SinkKind::null) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (size() == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
    }
    // The child: only async-signal-safe calls from here on. It ends with the
    // process that started it (a program that ends without destroying its
    // recording, or is killed, leaves no reader holding its output).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(0);
    const int in = ::open(fifo.c_str(), O_RDONLY);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int log = ::open(times.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || log < 0) ::_exit(1);
    // The sink drops what a full pipe cannot take: room for some 6 s (the
    // most the system allows a pipe). A server that stood (a freeze of it)
    // renders all the time it stood at once when it runs again, more than
    // that after a long stand: the reader takes it as it comes, at a
    // real-time priority of its own above the server's, as a device's driver
    // takes what the server renders whatever else the machine does.
    ::fcntl(in, F_SETPIPE_SZ, 1 << 20);
    const sched_param priority{sched_get_priority_min(SCHED_RR) + 5};
    (void)::sched_setscheduler(0, SCHED_RR, &priority);
    char buffer[1 << 16];
    int64_t offset = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(0);
        // When each read came, and where in the recording it begins.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t entry[2] = {int64_t(now.tv_sec) * 1000000000 + now.tv_nsec, offset};
        if (::write(log, entry, sizeof entry) != ssize_t(sizeof entry)) ::_exit(1);
        offset += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ::_exit(1);
            done += w;
        }
    }
}

PipeSinkRecording::~PipeSinkRecording() { end(); }

void PipeSinkRecording::awaitSettled(size_t from) const {
    // A sink no stream feeds plays silence: once the recording ends in
    // 0.2 s of it after sound, what the streams played is all in.
    const std::streamoff kPast = std::streamoff(format_.rate) / 5 * format_.frameBytes;
    std::ifstream in(file_, std::ios::binary);
    in.seekg(std::streamoff(from));
    bool sounded = false;
    std::streamoff silent = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        char bytes[65536];
        in.clear();
        const std::streamsize n = in.read(bytes, sizeof bytes).gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            silent = bytes[i] ? 0 : silent + 1;
            sounded = sounded || bytes[i];
        }
        if (n == std::streamsize(sizeof bytes)) continue;  // not at its end yet
        if (sounded && silent >= kPast) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string PipeSinkRecording::stop() {
    if (reader_ > 0) {
        awaitSettled(0);
        end();
    }
    return readFile(file_);
}

std::string PipeSinkRecording::heardFrom(size_t from) const {
    awaitSettled(from);
    return since(from);
}

std::string PipeSinkRecording::soFar() const { return readFile(file_); }

std::string PipeSinkRecording::since(size_t from) const {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(std::streamoff(from));
    std::string bytes;
    if (!in) return bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

size_t PipeSinkRecording::size() const {
    struct stat st {};
    return ::stat(file_.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

std::optional<int64_t> PipeSinkRecording::origin() const {
    // The sink writes a block as it begins to play it: a read that came at
    // once has the block's first frame playing then; one that came late
    // places it later. The earliest placing of all is the sink's clock.
    const std::string log = readFile(times_);
    std::optional<int64_t> origin;  // ns: when the recording's frame 0 played
    for (size_t i = 0; i + 16 <= log.size(); i += 16) {
        int64_t entry[2];
        std::memcpy(entry, log.data() + i, sizeof entry);
        const int64_t placed = entry[0] - entry[1] / format_.frameBytes * 1000000000 / format_.rate;
        origin = std::min(origin.value_or(placed), placed);
    }
    return origin;
}

std::optional<double> PipeSinkRecording::frameAt(std::chrono::steady_clock::time_point t) const {
    const std::optional<int64_t> zero = origin();
    if (!zero) return std::nullopt;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return double(ns - *zero) * format_.rate / 1e9;
}

std::optional<PipeSinkRecording::Span> PipeSinkRecording::renderedDuring(size_t from, size_t to) const {
    const std::optional<int64_t> zero = origin();
    if (!zero) return std::nullopt;
    // A pipe sink renders a pipe's atomic write (PIPE_BUF) ahead of the sound.
    const int64_t ahead = int64_t(PIPE_BUF / format_.frameBytes);
    auto at = [&](int64_t frame) {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*zero + frame * 1000000000 / format_.rate));
    };
    return Span{at(int64_t(from) - ahead), at(int64_t(to))};
}

void PipeSinkRecording::end() {
    if (monitor_ > 0) {
        ::kill(monitor_, SIGTERM);
        int status = 0;
        ::waitpid(monitor_, &status, 0);
        monitor_ = -1;
    }
    if (reader_ <= 0) return;
    ::kill(reader_, SIGTERM);
    int status = 0;
    ::waitpid(reader_, &status, 0);
    reader_ = -1;
}

void HoleCounter::feed(const std::string& bytes, size_t from) {
    for (size_t i = from; (i + 1) * PipeSinkRecording::kFrameBytes <= bytes.size(); ++i, ++fed_) {
        int16_t left = 0, right = 0;
        std::memcpy(&left, bytes.data() + i * PipeSinkRecording::kFrameBytes, 2);
        std::memcpy(&right, bytes.data() + i * PipeSinkRecording::kFrameBytes + 2, 2);
        if (ours_(left, right)) {
            if (gap_ > 0) {
                found_.push_back(gap_);
                starts_.push_back(fed_ - gap_);
            }
            begun_ = true;
            gap_ = 0;
        } else if (begun_) {
            ++gap_;
        }
    }
}

std::vector<size_t> holes(const std::string& recording, const OursFrame& ours, size_t from) {
    HoleCounter counter(ours);
    counter.feed(recording, from);
    return counter.found();
}

int dropOuts(const std::string& recording, const OursFrame& ours, size_t from) {
    return int(holes(recording, ours, from).size());
}

// A server that stood as long as the hole lasted, less this, explains it:
// once it runs again it asks for more and the output thread answers (two
// wake-ups, with the sink's own read that finds the stream fed again).
constexpr double kAnsweredWithin = 0.004;  // seconds

bool HoleWaits::explained() const { return length <= server + kAnsweredWithin; }

std::string HoleWaits::meanwhile() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "meanwhile the server waited %.1f ms (for a CPU, or held), the output thread %.1f ms and the program's "
                  "other threads %.1f ms for a CPU",
                  server * 1000, output * 1000, program * 1000);
    return text;
}

std::string HoleWaits::said(const Hole& hole, int rate) const {
    char text[80];
    std::snprintf(text, sizeof text, "a hole of %.1f ms at %.3f s of the recording; ", length * 1000, double(hole.at) / rate);
    return text + meanwhile();
}

HoleWaits waitsDuring(const PipeSinkRecording& recording, const SchedulerWaits& waits, const Hole& hole) {
    HoleWaits out;
    out.length = double(hole.frames) / recording.format().rate;
    const auto span = recording.renderedDuring(hole.at, hole.at + hole.frames);
    if (!span) return out;
    // The wait is placed where it ended, within the millisecond it was read in.
    const auto slack = std::chrono::milliseconds(2);
    out.server = waits.waited(SchedulerWaits::Who::server, span->first - slack, span->second + slack);
    out.output = waits.waited(SchedulerWaits::Who::output, span->first - slack, span->second + slack);
    out.program = waits.waited(SchedulerWaits::Who::program, span->first - slack, span->second + slack);
    return out;
}

void expectHolesExplained(const std::string& what, const std::vector<Hole>& holes, const PipeSinkRecording& recording,
                          const SchedulerWaits& waits) {
    for (const Hole& hole : holes) {
        const HoleWaits waited = waitsDuring(recording, waits, hole);
        const std::string said = what + ": " + waited.said(hole, recording.format().rate);
        if (waited.explained())
            std::printf("%s\n", said.c_str());
        else
            ADD_FAILURE() << said;
    }
}

std::vector<size_t> silentStretches(const std::string& recording, size_t frameBytes) {
    std::vector<size_t> out;
    const size_t frames = recording.size() / frameBytes;
    auto silent = [&](size_t f) {
        const char* p = recording.data() + f * frameBytes;
        return std::all_of(p, p + frameBytes, [](char b) { return b == 0; });
    };
    size_t first = 0, last = frames;
    while (first < frames && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    size_t run = 0;
    for (size_t f = first; f < last; ++f) {
        if (silent(f)) {
            ++run;
        } else if (run > 0) {
            out.push_back(run);
            run = 0;
        }
    }
    return out;
}

}  // namespace quavel::test
