#include "support/PipeSinkRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quavel::test {

PipeSinkRecording::PipeSinkRecording(const std::string& dir) : fifo_(dir + "/sink.fifo") {
    ::mkfifo(fifo_.c_str(), 0600);
}

PipeSinkRecording::~PipeSinkRecording() { stop(); }

std::string PipeSinkRecording::sinkCommand(const std::string& name) const {
    return "load-module module-pipe-sink sink_name=" + name + " file=" + fifo_ +
           " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes";
}

void PipeSinkRecording::start() {
    if (!reader_.joinable()) reader_ = std::thread([this] { read(); });
}

std::string PipeSinkRecording::stop() {
    if (!reader_.joinable()) return heard_;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sink's last fragments
    stop_ = true;
    // Opening the writing end wakes a reader still waiting for one.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    reader_.join();
    return heard_;
}

void PipeSinkRecording::read() {
    const int fd = ::open(fifo_.c_str(), O_RDONLY);
    if (fd < 0) return;
    // The sink drops what a full pipe cannot take: room for seconds, so a
    // reader that the test's own pauses (or a busy machine) hold loses nothing.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    char buffer[16384];
    while (!stop_) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;  // a stop and continue of the process
        if (n <= 0) break;
        heard_.append(buffer, size_t(n));
    }
    ::close(fd);
}

}  // namespace quavel::test
