#pragma once
// The local control API: an HTTP/1.1 server on 127.0.0.1 only, on the first
// free port from 47847 (twelve tries, 0.2 s apart), through which programs of
// this user control the player. Each connection carries one request: it is
// read with HTTPIntake, checked for the bearer token as soon as its header
// block is complete (before any body is read), then for a JSON object body,
// dispatched to the routes on the main thread, and answered with one JSON
// reply before the connection closes. The server holds a bounded number of
// connections; a new one beyond it replaces the oldest that has not shown
// the token though it had its chance to (it was refused, bytes of its head
// came, or a second went by without any), so clients without it cannot crowd
// out those with it, else the oldest already answered; while every place
// holds a request with the token under way or a newcomer whose head may
// still come, a new one waits in the listen queue for the next free place.
// The port and the token are published in "api.json" in the support folder,
// private to the user.
//
// Threads: start on the main thread; every socket, read, time-out and reply
// on the thread "Quavel.api".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "API/APIRoutes.h"

namespace quavel {

class Clock;
class Player;
class Library;

class LocalAPI {
public:
    static constexpr uint16_t kFirstPort = 47847;
    static constexpr int kAttempts = 12;

    using Dispatch = std::function<void(std::string method, std::string path, APIRoutes::Query query,
                                        Json body, APIRoutes::Done done)>;

    struct Options {
        uint16_t firstPort = kFirstPort;
        int attempts = kAttempts;
        double retryDelay = 0.2;         // seconds between two ports
        double cutOff = 30;              // seconds a connection may live
        size_t maxBuffer = 2'000'000;    // bytes of one request
        size_t maxHeader = 64 * 1024;    // bytes of its header block
        size_t maxConnections = 64;      // connections held at once
        std::string infoPath;            // "" = api.json in the support folder
        const Clock* clock = nullptr;    // nullptr = the system clock
        Dispatch dispatch;               // empty = APIRoutes::dispatch
        std::function<void(const std::string&)> log;  // empty = the system log
    };

    // The app's server, made on first use and never released.
    static LocalAPI& shared();

    explicit LocalAPI(Options options);
    // Closes the listener and every connection.
    ~LocalAPI();
    // Ends the server's thread (the app's server, never destroyed, at quit,
    // before the player and library it serves go): no request is answered
    // after it. A second call does nothing.
    void stop();
    LocalAPI(const LocalAPI&) = delete;
    LocalAPI& operator=(const LocalAPI&) = delete;

    // Main thread. Hands both objects to the routes (APIContext), replacing
    // earlier ones. The first call also chooses the token and starts
    // listening; later calls do nothing more. Without secure random bytes
    // the API stays off.
    void start(Player* player, Library* library);

    // The port listened on; 0 before the listener is ready. Any thread.
    uint16_t port() const { return port_.load(); }
    // What the server holds now: connections and the bytes buffered for
    // them (requests read, replies unsent). Waits for the server's thread.
    struct Load {
        size_t connections = 0;
        size_t bytes = 0;
    };
    Load load() const;

    // The bearer token; empty before the first start. Main thread.
    const std::string& token() const { return token_; }

    // The token of an api.json that is the user's own, private, and holds 48
    // lower-case hexadecimal digits under "token"; otherwise 24 new random
    // bytes in hexadecimal. Throws CryptoError when no random bytes come.
    static std::string loadOrCreateToken(const std::string& infoPath);
    // Writes {"pid", "port", "token", "version"} to infoPath, created 0600
    // in a folder made (or kept) 0700. False, with the reason in *error,
    // when the file could not be written private: the token is then not
    // published.
    static bool writeInfo(const std::string& infoPath, uint16_t port, const std::string& token,
                          std::string* error = nullptr);
    // api.json in the support folder.
    static std::string defaultInfoPath();

private:
    struct Server;
    std::shared_ptr<Server> server_;
    bool started_ = false;         // main thread
    std::string token_;            // main thread; copied to the server before it starts
    std::atomic<uint16_t> port_{0};
};

}  // namespace quavel
