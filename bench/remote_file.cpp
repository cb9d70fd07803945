// GET /file of the phone remote's server: a 300 MB track downloaded over
// loopback by curl, beside curl downloading the same file from a plain file
// server (Python's http.server) in the same run. Then 8 downloads at once:
// the server's resident memory before and at its highest during them (each
// download holds one 1 MiB chunk, so it must stay flat).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "Remote/RemoteServer.h"
#include "Remote/TlsIdentity.h"
#include "bench_process.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

constexpr size_t kSize = 300'000'000;
constexpr uint16_t kPeerPort = 47990;

std::string tempFolder() {
    static const std::string dir = test::makeTempDir("file");
    return dir;
}

std::string track() {
    static const std::string path = [] {
        const std::string p = tempFolder() + "/track.flac";
        std::ofstream out(p, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31 + i / 977);
        for (size_t done = 0; done < kSize; done += block.size())
            out.write(block.data(), std::streamsize(std::min(block.size(), kSize - done)));
        return p;
    }();
    return path;
}

pid_t spawn(const std::vector<std::string>& argv) { return bench::spawnQuiet(argv, true); }

long rssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

bool failed = false;  // a download that did not finish with success

// Waits for the children while the main thread serves the server's hops;
// the highest resident size seen meanwhile.
long waitServing(std::vector<pid_t> pids) {
    long peak = rssKiB();
    while (!pids.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        peak = std::max(peak, rssKiB());
        std::erase_if(pids, [](pid_t pid) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid) return false;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
            return true;
        });
    }
    return peak;
}

struct Server {
    std::unique_ptr<RemoteServer> server;
    std::string token;
    std::string url;
    std::string tlsUrl;

    Server() {
        RemoteServer::Options o;
        o.firstPort = 47960;
        o.bindAddress = "127.0.0.1";
        o.storePath = tempFolder() + "/remote.json";
        o.advertise = false;
        o.log = [](const std::string&) {};
        o.knownPath = [](const std::string& path) { return path == track(); };
        o.codeFile = tempFolder() + "/code";
        server = std::make_unique<RemoteServer>(std::move(o));
        server->bootstrap();
        server->setEnabled(true);
        while (server->state().port() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
        // Pairs through curl, keeping the cookie in a jar.
        const std::string jar = tempFolder() + "/jar";
        const pid_t pid = spawn({"curl", "-s", "-c", jar, "-H", "Content-Type: application/json", "--data",
                                 "{\"code\":\"" + server->state().code() + "\"}", base + "/pair"});
        waitServing({pid});
        std::ifstream in(jar);
        std::string line;
        while (std::getline(in, line))
            if (const size_t at = line.find("quavel_remote\t"); at != std::string::npos) token = line.substr(at + 14);
        url = base + "/file?path=" + track();
        // The listener for access from outside the home, with its own identity.
        const std::optional<TlsIdentity> identity = TlsIdentity::load(tempFolder() + "/internet.p12", "bench");
        if (identity) server->startTLS(*identity, 47970, 10);
        while (identity && server->tlsPort() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        tlsUrl = "https://127.0.0.1:" + std::to_string(server->tlsPort()) + "/file?path=" + track();
    }
    std::vector<std::string> curl() const {
        return {"curl", "-s", "-f", "-o", "/dev/null", "-H", "Cookie: quavel_remote=" + token, url};
    }
};

Server& server() {
    static Server s;
    return s;
}

void BM_FileRouteWithCurl(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state) waitServing({spawn(s.curl())});
    if (failed) state.SkipWithError("a download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_FileRouteWithCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same route through the TLS listener (as from outside the home), curl trusting the self-signed certificate.
void BM_FileRouteOverTlsWithCurl(benchmark::State& state) {
    Server& s = server();
    for (auto _ : state)
        waitServing({spawn({"curl", "-s", "-f", "-k", "-o", "/dev/null", "-H", "Cookie: quavel_remote=" + s.token,
                            s.tlsUrl})});
    if (failed) state.SkipWithError("a download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_FileRouteOverTlsWithCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The peer: the same file from a plain file server, fetched by the same curl.
void BM_PlainFileServerWithCurl(benchmark::State& state) {
    const std::string folder = std::filesystem::path(track()).parent_path();
    const pid_t peer = spawn({"python3", "-m", "http.server", std::to_string(kPeerPort), "--bind", "127.0.0.1",
                              "--directory", folder});
    // Until it answers.
    for (int i = 0; i < 200; ++i) {
        const pid_t probe = spawn({"curl", "-s", "-f", "-o", "/dev/null", "-r", "0-0",
                                   "http://127.0.0.1:" + std::to_string(kPeerPort) + "/track.flac"});
        int status = 0;
        ::waitpid(probe, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto _ : state)
        waitServing({spawn({"curl", "-s", "-o", "/dev/null", "http://127.0.0.1:" + std::to_string(kPeerPort) + "/track.flac"})});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
}
BENCHMARK(BM_PlainFileServerWithCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_EightDownloadsAtOnce(benchmark::State& state) {
    Server& s = server();
    long before = 0, peak = 0;
    for (auto _ : state) {
        before = rssKiB();
        std::vector<pid_t> pids;
        for (int i = 0; i < 8; ++i) pids.push_back(spawn(s.curl()));
        peak = waitServing(pids);
    }
    if (failed) state.SkipWithError("a download failed");
    state.counters["rss_before_MiB"] = double(before) / 1024;
    state.counters["rss_peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(kSize));
}
BENCHMARK(BM_EightDownloadsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
