#pragma once
// A phone remote server on loopback with fakes for everything it reaches in
// the app (the API, the player status, covers), a manual clock, and clients
// that talk to it over real sockets while the main thread keeps serving.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/Json.h"
#include "Remote/RemoteServer.h"

namespace quavel::test {

struct RemoteHarness {
    struct Call {
        std::string method, path;
        APIRoutes::Query query;
        Json body;
    };

    ManualClock clock;
    std::string folder;
    std::string storePath;
    std::string peer;        // the address the server judges every peer by ("" = the real one)
    Json status = Json{{"state", "paused"}, {"position", 0}};
    bool hasPlayer = true;
    int statusBuilds = 0;    // main thread
    std::vector<int> coverSizes;
    std::mutex mutex;
    std::vector<Call> calls;  // guarded by mutex
    std::unique_ptr<RemoteServer> server;

    // firstPort 0: a free run of ports is found.
    explicit RemoteHarness(uint16_t firstPort = 0, std::function<void(RemoteServer::Options&)> tweak = {});
    ~RemoteHarness();

    // bootstrap + setEnabled(true), then waits for the port.
    uint16_t start();
    uint16_t port() const { return server->port(); }
    // Pairs through POST /pair with the current code; the cookie token, or "" on failure.
    std::string pair(const std::string& name = "Test");
    std::vector<Call> takeCalls();
    // Runs what is due by now on the manual clock to its end: the server's
    // thread, the main-thread work it posts (statuses and codes are made
    // there), and the server's thread again (which writes what was made).
    void settle();
};

// A free run of `count` loopback ports.
uint16_t freePorts(int count);

struct Exchange {
    std::string reply;
    bool closed = false;  // the server closed the connection
};

// Sends bytes on a new loopback connection and reads until the server
// closes it or `wait` seconds pass, serving the main thread's events meanwhile.
Exchange talk(uint16_t port, const std::string& bytes, double wait = 5);

// A request's bytes: method, target, extra header lines, body with its Content-Length.
std::string request(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {},
                    const std::string& body = {}, bool withLength = true);
std::string cookie(const std::string& token);

int statusOf(const std::string& reply);
Json bodyOf(const std::string& reply);
std::string headOf(const std::string& reply);

// A client connection kept open (an event stream, a slow sender).
class OpenConnection {
public:
    // from: the loopback address it comes from (see connectLoopback).
    OpenConnection(uint16_t port, const std::string& bytes = {}, const char* from = nullptr);
    ~OpenConnection();
    void send(const std::string& bytes);
    // Reads what arrives until `until` holds for the text read so far, or `wait` seconds pass.
    bool readUntil(const std::function<bool(const std::string&)>& until, double wait = 5);
    // The same on this thread alone: what the server posts to the main thread meanwhile stays queued.
    bool readQuietlyUntil(const std::function<bool(const std::string&)>& until, double wait);
    // Whether the server closed it, waiting up to `wait` seconds.
    bool closedWithin(double wait);
    const std::string& text() const { return text_; }
    void closeNow();

private:
    bool read(const std::function<bool(const std::string&)>& until, double wait, bool serveEvents);

    int fd_ = -1;
    bool closed_ = false;
    std::string text_;
};

}  // namespace quavel::test
