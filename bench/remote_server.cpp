// The phone remote's server over loopback.
//
// Intake: an 8,000,000-byte request of a paired phone sent in 64 KiB
// writes, read by the server 64 KiB at a time, headers first. Its time per
// request, and the bytes the intake looks at, against what parsing the whole
// buffer again after every read would look at (the server's intake
// remembers its place, so it touches each byte once: linear).
//
// Events: 50 event streams while the player's status changes every second.
// Per tick, the time from the status being built on the main thread to the
// last of the 50 phones holding its event, and the CPU the server's thread
// spends on it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/HTTPIntake.h"
#include "Platform/HTTPRequest.h"
#include "Remote/RemoteServer.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

constexpr size_t kRequest = 8'000'000;
constexpr size_t kPiece = 64 * 1024;
constexpr int kStreams = 50;

std::string tempFolder() {
    static const std::string dir = test::makeTempDir("remote");
    return dir;
}

using Clock = std::chrono::steady_clock;

// Reads what fd has now without waiting; false once the peer closed.
bool drain(int fd, std::string& into) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            into.append(chunk, size_t(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

struct Server {
    std::unique_ptr<RemoteServer> server;
    std::string token;
    Json status = Json{{"state", "playing"}, {"position", 0}};
    Clock::time_point built;  // when the last status was made (main thread)

    Server() {
        RemoteServer::Options o;
        o.firstPort = 47950;
        o.bindAddress = "127.0.0.1";
        o.storePath = tempFolder() + "/remote.json";
        o.advertise = false;
        o.log = [](const std::string&) {};
        o.dispatch = [](std::string, std::string, APIRoutes::Query, Json, APIRoutes::Done done) {
            done(200, {{"ok", true}});
        };
        o.status = [this]() -> std::optional<Json> {
            built = Clock::now();
            return status;
        };
        server = std::make_unique<RemoteServer>(std::move(o));
        server->bootstrap();
        server->setEnabled(true);
        while (server->state().port() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        token = pair();
    }

    std::string exchange(const std::string& bytes) {
        const int fd = test::connectLoopback(server->port());
        std::string reply;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min(kPiece, bytes.size() - at);
            const ssize_t sent = ::send(fd, bytes.data() + at, n, MSG_NOSIGNAL);
            if (sent <= 0) break;
            at += size_t(sent);
        }
        pollfd p{fd, POLLIN, 0};
        for (bool open = true; open;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (::poll(&p, 1, 1) > 0) open = drain(fd, reply);
        }
        ::close(fd);
        return reply;
    }

    std::string pair() {
        const std::string body = "{\"code\":\"" + server->state().code() + "\"}";
        const std::string reply = exchange("POST /pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body);
        const size_t at = reply.find("quavel_remote=");
        return at == std::string::npos ? "" : reply.substr(at + 14, 64);
    }
};

Server& server() {
    static Server s;
    return s;
}

std::string bigRequest(const std::string& token) {
    std::string head = "POST /api/v1/control HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: quavel_remote=" + token +
                       "\r\nContent-Type: application/json\r\nContent-Length: ";
    const std::string probe = head + "0000000\r\n\r\n";
    const size_t body = kRequest - probe.size();
    // A JSON object padded with spaces: the bridge reads and parses all of it.
    std::string json = "{\"action\":\"toggle\"}";
    json.resize(body, ' ');
    char length[16];
    std::snprintf(length, sizeof length, "%07zu", body);
    return head + length + "\r\n\r\n" + json;
}

// The request fed in 64 KiB pieces to the intake, or to a whole-buffer parse after every piece.
void BM_Intake8MBIn64KiBPieces(benchmark::State& state) {
    const bool reparse = state.range(0) == 1;
    const std::string request = bigRequest(std::string(64, 'a'));
    double touched = 0;
    for (auto _ : state) {
        HTTPIntake intake({64 * 1024, kRequest});
        std::string buffer;
        bool complete = false;
        touched = 0;
        for (size_t at = 0; at < request.size() && !complete; at += kPiece) {
            const std::string_view piece = std::string_view(request).substr(at, kPiece);
            if (reparse) {
                buffer.append(piece);
                touched += double(buffer.size());
                complete = HTTPRequest::parse(buffer).has_value();
            } else {
                touched += double(piece.size());
                complete = intake.feed(piece) == HTTPIntake::State::Complete;
            }
        }
        if (!complete) state.SkipWithError("the request did not complete");
    }
    state.counters["touched_MB"] = touched / 1e6;
    state.SetLabel(reparse ? "whole buffer parsed after every piece" : "the server's intake");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
}
BENCHMARK(BM_Intake8MBIn64KiBPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same request through the server over loopback, answered by the bridge.
void BM_ServerIntake8MBOverLoopback(benchmark::State& state) {
    Server& s = server();
    const std::string request = bigRequest(s.token);
    for (auto _ : state) {
        const std::string reply = s.exchange(request);
        if (!reply.starts_with("HTTP/1.1 200")) state.SkipWithError(("unexpected reply: " + reply.substr(0, 40)).c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
}
BENCHMARK(BM_ServerIntake8MBOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(10);

// CPU seconds the thread "Quavel.remote" has used.
double remoteThreadCpu() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::ifstream(task.path() / "comm") >> comm;
        if (comm != "Quavel.remote") continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;
        double utime = 0, stime = 0;
        fields >> utime >> stime;
        return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// Each iteration is one tick of the server's one-second timer with a changed status.
void BM_FiftyStreamsStatusEachSecond(benchmark::State& state) {
    Server& s = server();
    std::vector<int> fds;
    std::vector<std::string> texts(kStreams);
    const std::string open = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: quavel_remote=" + s.token + "\r\n\r\n";
    for (int i = 0; i < kStreams; ++i) {
        fds.push_back(test::connectLoopback(s.server->port()));
        ::send(fds.back(), open.data(), open.size(), MSG_NOSIGNAL);
    }
    auto eventsIn = [](const std::string& t) {
        size_t n = 0;
        for (size_t at = t.find("event: status"); at != std::string::npos; at = t.find("event: status", at + 1)) ++n;
        return n;
    };
    // Every stream has its first event before the measured ticks begin.
    auto waitAll = [&](size_t events) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            size_t ready = 0;
            for (int i = 0; i < kStreams; ++i) {
                drain(fds[size_t(i)], texts[size_t(i)]);
                ready += eventsIn(texts[size_t(i)]) >= events;
            }
            if (ready == size_t(kStreams)) return Clock::now();
            if (Clock::now() > end) return Clock::time_point{};
        }
    };
    if (waitAll(1) == Clock::time_point{}) state.SkipWithError("the streams did not open");
    std::vector<size_t> counts(kStreams);
    double worst = 0, total = 0;
    int ticks = 0;
    const double cpuBefore = remoteThreadCpu();
    for (auto _ : state) {
        for (int i = 0; i < kStreams; ++i) counts[size_t(i)] = eventsIn(texts[size_t(i)]);
        s.status["position"] = s.status["position"].get<int>() + 1;
        const size_t want = *std::min_element(counts.begin(), counts.end()) + 1;
        const Clock::time_point done = waitAll(want);
        if (done == Clock::time_point{}) {
            state.SkipWithError("a tick did not reach every stream");
            break;
        }
        const double latency = std::chrono::duration<double, std::milli>(done - s.built).count();
        worst = std::max(worst, latency);
        total += latency;
        ++ticks;
    }
    const double cpu = remoteThreadCpu() - cpuBefore;
    state.counters["tick_latency_ms_mean"] = ticks ? total / ticks : 0;
    state.counters["tick_latency_ms_worst"] = worst;
    state.counters["server_cpu_ms_per_tick"] = ticks ? cpu * 1000 / ticks : 0;
    for (int fd : fds) ::close(fd);
}
BENCHMARK(BM_FiftyStreamsStatusEachSecond)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
