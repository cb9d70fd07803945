// The media server on loopback: one 200 MB GET beside a plain file server
// (Python's http.server) fetched by the same curl, 16 GETs at once with the
// process's peak memory, and the time to the first byte of random ranges.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Network/MediaServer.h"
#include "Platform/UniqueFd.h"
#include "support/TestEnvironment.h"
#include "support/Loopback.h"

extern char** environ;

namespace quavel {
namespace {

// 200 << 20 is 209,715,200 bytes, a whole number of the 1 MiB blocks the constructor writes, so
// its loop ends exactly on this size after 200 writes.
constexpr size_t kFileBytes = size_t(200) << 20;

// The server is built from options() before the constructor body runs, and the URL is requested
// once the file is complete. The destructor body removes the folder while the members, the server
// among them, still exist.
struct Fixture {
    std::string dir;
    std::string file;
    MediaServer server;
    std::string url;

    Fixture() : server(options()) {
        dir = quavel::test::makeTempDir("media");
        file = dir + "/big.flac";
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        // A fixed seed gives the same bytes on every run.
        std::mt19937 random(7);
        for (char& c : block) c = char(random());
        for (size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), long(block.size()));
        url = *server.url(file, "127.0.0.1");
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    static MediaServer::Options options() {
        MediaServer::Options o;
        o.addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
        return o;
    }
};

// Built on first use and shared by the benchmarks here, so the 200 MiB file is written once per
// process.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs curl and returns what it printed for -w.
std::string curl(const std::vector<std::string>& extra) {
    std::string command = "curl -s -o /dev/null";
    // The single quotes keep the shell away from characters such as those in %{http_code}; an
    // argument must hold no single quote itself.
    for (const std::string& a : extra) command += " '" + a + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Returns the child's pid whether or not it answered within 100 tries; the caller must kill and
// reap it.
pid_t spawnPeer(const std::string& dir, int port) {
    const pid_t pid = ::fork();
    // If exec fails, _exit ends the child without running static destructors, so it can't delete
    // the parent's fixture folder.
    if (pid == 0) {
        ::freopen("/dev/null", "w", stderr);
        ::freopen("/dev/null", "w", stdout);
        ::execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind", "127.0.0.1",
                 "--directory", dir.c_str(), nullptr);
        ::_exit(127);
    }
    // Ready once it answers.
    for (int i = 0; i < 100 && curl({"-w", "%{http_code}", "http://127.0.0.1:" + std::to_string(port) + "/"}) != "200"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return pid;
}

// VmHWM is the high-water mark of resident memory, so it covers the whole process life, not one
// benchmark; curl children are not counted. 0 means the line was not found.
long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_OneLargeGet(benchmark::State& state) {
    Fixture& f = fixture();
    // Derived from the pid to make clashes between runs unlikely: pid 12345 gives port 47345.
    const int peerPort = 47000 + int(::getpid() % 1000);
    const pid_t peer = spawnPeer(f.dir, peerPort);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // The leading "0" turns empty output into 0 where std::stod would throw, and leaves a real
        // number unchanged. Each pass overwrites both speeds, so the counters show the last one.
        ours = std::stod("0" + curl({"-w", "%{speed_download}", f.url}));
        theirs = std::stod("0" + curl({"-w", "%{speed_download}", "http://127.0.0.1:" + std::to_string(peerPort) + "/big.flac"}));
    }
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    state.counters["media_server_MBps"] = ours / 1e6;
    state.counters["python_http_server_MBps"] = theirs / 1e6;
}
// Wall time, because the downloads run in curl processes whose CPU time this thread would not
// show.
BENCHMARK(BM_OneLargeGet)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SixteenGetsAtOnce(benchmark::State& state) {
    Fixture& f = fixture();
    // Taken after the fixture exists, so writing the file is not counted as growth.
    const long before = peakRssKiB();
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (int i = 0; i < 16; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execlp("curl", "curl", "-s", "-o", "/dev/null", f.url.c_str(), nullptr);
                ::_exit(127);
            }
            children.push_back(pid);
        }
        // Waiting inside the loop makes an iteration last until the slowest of the 16 downloads
        // ends, and leaves no zombies.
        for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * int64_t(kFileBytes));
    state.counters["peak_rss_MiB"] = double(peakRssKiB()) / 1024;
    state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024;
}
BENCHMARK(BM_SixteenGetsAtOnce)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connect, ask for one range, wait for the first body byte.
void BM_RandomRangeFirstByte(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = f.url.substr(f.url.find("/m/"));
    std::mt19937_64 random(11);
    for (auto _ : state) {
        // Keeps the 64 KiB range inside the file: the largest start is kFileBytes - 65537, whose
        // last byte is kFileBytes - 2.
        const uint64_t first = random() % (kFileBytes - 65536);
        // A new connection per pass, so connecting is part of the measured time.
        UniqueFd fd(quavel::test::connectLoopback(f.server.port()));
        if (fd.get() < 0) {
            state.SkipWithError("connect");
            break;
        }
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: b\r\nRange: bytes=" + std::to_string(first) + "-" +
                                    std::to_string(first + 65535) + "\r\n\r\n";
        ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        std::string got;
        char buf[8192];
        // Stops at the first byte past the blank line: with the blank line at offset 120, got must
        // exceed 124 bytes. The rest of the range is left unread when fd closes.
        while (got.find("\r\n\r\n") == std::string::npos || got.size() <= got.find("\r\n\r\n") + 4) {
            const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
    }
}
BENCHMARK(BM_RandomRangeFirstByte)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quavel
