/*
 * Stands up a remote server on loopback whose callbacks answer from the harness's own fields, plus
 * blocking socket clients to drive it. The constructor fills in the options and start() enables
 * the server and waits for its port; pair() then exchanges the current code for a token that
 * cookie() turns into a header line. Clients run on the test's thread and pump Qt events between
 * short reads, because the server posts work to that thread. Waits are measured in real time,
 * while the server is given the manual clock, so advancing that clock never shortens a read.
 */
#include "Remote/RemoteHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "support/Loopback.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

// Probes by binding and closes at once, so the answer holds only for that moment. If no socket can
// be made, bind fails on -1 and the port counts as taken.
bool portFree(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a connection
        // closed by the server into an error return instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            // The server may stop reading (a refused head, a full buffer):
            // wait for room while its thread and the main thread go on.
            if (n < 0 && errno == EAGAIN) continue;
            return;
        }
        sent += size_t(n);
    }
}

// Reads one piece if something arrives within 10 ms; false once the peer closed.
bool readSome(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    // A timeout counts as still open, so callers loop on and check their own deadline.
    if (::poll(&p, 1, 10) <= 0) return true;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both are reported
    // as closed.
    if (n <= 0) return false;
    into.append(chunk, size_t(n));
    return true;
}

}  // namespace

uint16_t freePorts(int count) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Bases run from 20000 to 49999, so a run of 3 ends at 50001 at most and stays within 16
        // bits.
        const uint16_t base = uint16_t(20000 + random() % 30000);
        bool free = true;
        for (int i = 0; i < count && free; ++i) free = portFree(uint16_t(base + i));
        if (free) return base;
    }
    ADD_FAILURE() << "no free ports";
    return 0;
}

RemoteHarness::RemoteHarness(uint16_t firstPort, std::function<void(RemoteServer::Options&)> tweak)
    : folder(makeTempDir("remote")), storePath(folder + "/Quavel/remote.json") {
    RemoteServer::Options o;
    // The run probed is as long as the number of attempts set below.
    o.firstPort = firstPort ? firstPort : freePorts(3);
    o.attempts = 3;
    o.bindAddress = "127.0.0.1";
    o.storePath = storePath;
    o.clock = &clock;
    o.advertise = false;
    o.log = [](const std::string&) {};
    o.peerAddress = [this](const std::string& real) {
        // A test that changes peer while the server is running must hold this mutex too.
        std::lock_guard lock(mutex);
        return peer.empty() ? real : peer;
    };
    o.dispatch = [this](std::string method, std::string path, APIRoutes::Query query, Json body,
                        APIRoutes::Done done) {
        {
            // Recorded before done is called, so a test that has seen the reply finds the call in
            // takeCalls(). The inner block releases the mutex first, so done never runs under it.
            std::lock_guard lock(mutex);
            calls.push_back({method, path, query, body});
        }
        // One path, /v1/volume, answers 409 so that tests have a refusal to look at; other paths
        // get 200 with the path echoed back.
        done(path == "/v1/volume" ? 409 : 200, {{"path", path}, {"url", "a/b"}});
    };
    o.status = [this]() -> std::optional<Json> {
        if (!hasPlayer) return std::nullopt;
        ++statusBuilds;
        return status;
    };
    o.cover = [this](std::string albumID, int size, std::function<void(RemoteServer::Cover)> done) {
        // Noted before the album is checked, so sizes asked for unknown albums are recorded as
        // well.
        coverSizes.push_back(size);
        if (albumID != "a1") return done({});
        done({true, albumID == "a1" ? std::optional<std::string>("JPEG") : std::nullopt});
    };
    // Runs last, so a test can replace any default above, and before the options are moved into
    // the server.
    if (tweak) tweak(o);
    server = std::make_unique<RemoteServer>(std::move(o));
}

// The server goes first, while the clock, mutex and records its callbacks use still exist.
RemoteHarness::~RemoteHarness() { server.reset(); }

uint16_t RemoteHarness::start() {
    server->bootstrap();
    server->setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->state().port() != 0; }, 10000));
    return server->port();
}

std::string RemoteHarness::pair(const std::string& name) {
    settle();  // a code made just now has reached the server's thread
    const std::string code = server->state().code();
    const Exchange e = talk(port(), request("POST", "/pair", {}, Json{{"code", code}, {"name", name}}.dump()));
    // Pairing attempts of one host are spaced.
    clock.advance(2);
    const size_t at = e.reply.find("quavel_remote=");
    if (statusOf(e.reply) != 200 || at == std::string::npos) return "";
    // Skips the 14 characters of "quavel_remote=" and takes the 64 of the token.
    return e.reply.substr(at + 14, 64);
}

void RemoteHarness::settle() {
    // The second round picks up main-thread work that the server's thread posted in response to
    // the first.
    for (int round = 0; round < 2; ++round) {
        server->sync();
        QCoreApplication::sendPostedEvents();
    }
    server->sync();
}

std::vector<RemoteHarness::Call> RemoteHarness::takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
}

Exchange talk(uint16_t port, const std::string& bytes, double wait) {
    Exchange out;
    const int fd = connectLoopback(port);
    if (fd < 0) {
        ADD_FAILURE() << "connect failed";
        return out;
    }
    sendAll(fd, bytes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    while (!out.closed && std::chrono::steady_clock::now() < end) {
        // Without this, a reply that needs work on the main thread would not come before the wait
        // ran out.
        QCoreApplication::processEvents();
        out.closed = !readSome(fd, out.reply);
    }
    ::close(fd);
    return out;
}

std::string request(const std::string& method, const std::string& target, const std::vector<std::string>& headers,
                    const std::string& body, bool withLength) {
    std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& h : headers) out += h + "\r\n";
    // A POST with an empty body still states a length of 0; withLength = false lets a test leave
    // the header out or supply its own.
    if (withLength && (!body.empty() || method == "POST")) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

std::string cookie(const std::string& token) { return "Cookie: quavel_remote=" + token; }

// In "HTTP/1.1 200 OK" the code starts at offset 9; a reply of 12 characters or fewer gives 0.
int statusOf(const std::string& reply) { return reply.size() > 12 ? std::stoi(reply.substr(9, 3)) : 0; }

Json bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    // Parsing without exceptions: a body that is not JSON gives a discarded value, and a reply
    // without a blank line gives null.
    return end == std::string::npos ? Json() : Json::parse(reply.substr(end + 4), nullptr, false);
}

std::string headOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    // Keeps the blank line, so the last header also ends in "\r\n" and can be searched for like
    // the others.
    return end == std::string::npos ? reply : reply.substr(0, end + 4);
}

OpenConnection::OpenConnection(uint16_t port, const std::string& bytes, const char* from)
    : fd_(connectLoopback(port, from)) {
    EXPECT_GE(fd_, 0);
    if (!bytes.empty()) send(bytes);
}

OpenConnection::~OpenConnection() { closeNow(); }

void OpenConnection::send(const std::string& bytes) { sendAll(fd_, bytes); }

bool OpenConnection::readUntil(const std::function<bool(const std::string&)>& until, double wait) {
    return read(until, wait, true);
}

bool OpenConnection::readQuietlyUntil(const std::function<bool(const std::string&)>& until, double wait) {
    return read(until, wait, false);
}

bool OpenConnection::read(const std::function<bool(const std::string&)>& until, double wait, bool serveEvents) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    // The condition is tested before reading, so text left from earlier calls can satisfy it at
    // once.
    while (!until(text_) && !closed_ && std::chrono::steady_clock::now() < end) {
        if (serveEvents) QCoreApplication::processEvents();
        closed_ = !readSome(fd_, text_);
    }
    // Asked again because the last piece may have arrived just as the peer closed or the time ran
    // out.
    return until(text_);
}

bool OpenConnection::closedWithin(double wait) {
    // A condition that never holds keeps reading until the close or the deadline; what arrives is
    // still added to text().
    readUntil([](const std::string&) { return false; }, wait);
    return closed_;
}

void OpenConnection::closeNow() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless, as when the destructor follows an explicit close.
    fd_ = -1;
}

}  // namespace quavel::test
