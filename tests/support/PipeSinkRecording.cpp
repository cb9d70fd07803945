#include "support/PipeSinkRecording.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/AudioFixtures.h"

namespace quavel::test {

PipeSinkRecording::PipeSinkRecording(const std::string& dir)
    : fifo_(dir + "/sink.fifo"), file_(dir + "/sink.raw") {
    ::mkfifo(fifo_.c_str(), 0600);
}

std::string PipeSinkRecording::sinkCommand(const std::string& name) const {
    return "load-module module-pipe-sink sink_name=" + name + " file=" + fifo_ +
           " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes";
}

void PipeSinkRecording::start() {
    if (reader_ > 0) return;
    const std::string fifo = fifo_, file = file_;
    reader_ = ::fork();
    if (reader_ != 0) return;
    // The child: only async-signal-safe calls from here on.
    const int in = ::open(fifo.c_str(), O_RDONLY);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) ::_exit(1);
    // The sink drops what a full pipe cannot take: room for seconds.
    ::fcntl(in, F_SETPIPE_SZ, 1 << 20);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(0);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ::_exit(1);
            done += w;
        }
    }
}

PipeSinkRecording::~PipeSinkRecording() { end(); }

std::string PipeSinkRecording::stop() {
    if (reader_ > 0) {
        // A sink no stream feeds plays silence: once the recording ends in
        // 0.2 s of it after sound, what the streams played is all in.
        constexpr std::streamoff kPast = 8820 * 4;  // 16-bit stereo at 44.1 kHz
        std::ifstream in(file_, std::ios::binary);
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
            if (sounded && silent >= kPast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        end();
    }
    return readFile(file_);
}

std::string PipeSinkRecording::soFar() const { return readFile(file_); }

void PipeSinkRecording::end() {
    if (reader_ <= 0) return;
    ::kill(reader_, SIGTERM);
    int status = 0;
    ::waitpid(reader_, &status, 0);
    reader_ = -1;
}

}  // namespace quavel::test
