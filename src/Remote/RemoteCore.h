#pragma once
// The part of the remote server that lives on its thread "Quavel.remote":
// listener, connections, routes, pairing, device store and event streams.
// Main-thread work (the pairing code, the player, covers) is reached by one
// post there and one post back; such posts hold the core weakly and do
// nothing once it is gone.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ConnectionAdmission.h"
#include "Platform/HTTPIntake.h"
#include "Platform/OpenSsl/TlsServer.h"
#include "Platform/PollThread.h"
#include "Remote/RemoteDevice.h"
#include "Remote/RemoteServer.h"

namespace quavel {

class DnsSdService;
struct TlsIdentity;

struct RemoteServer::Core : std::enable_shared_from_this<RemoteServer::Core> {
    static constexpr int64_t kFileChunk = 1 << 20;  // bytes of a download read at a time

    struct FileStream {
        int fd = -1;
        int64_t next = 0;  // the next byte to read
        int64_t end = 0;   // the last byte to send
    };

    struct Connection {
        int fd = -1;
        std::string peer;       // the address it is judged by
        HTTPIntake intake;
        bool reading = true;    // still reading its request
        bool answered = false;  // its reply is written or being written: then only drained
        bool stream = false;    // an open event stream
        bool readsClosed = false;  // a stream whose peer sent bytes: no more reads
        bool tls = false;       // came through the TLS listener
        bool external = false;  // a TLS peer outside the private ranges: must prove a paired device
        std::optional<RemoteDevice> device;  // proven by its cookie, once the head is read
        std::optional<FileStream> file;  // a download in progress
        size_t bodyReserved = 0;  // bytes of the body budget its request holds while it is read
        std::string out;        // bytes still to send
        size_t sent = 0;
    };

    Options options;
    const Clock& clock;
    RemoteState* state;  // main thread only
    std::atomic<uint16_t> port{0};
    std::vector<std::string> ownNames;  // what the Host header may name; loop thread
    std::string shownName;              // the name another computer shows for this one

    int listenFd = -1;
    uint64_t nextId = 1;
    std::map<uint64_t, Connection> connections;  // by id, so in accept order
    ConnectionAdmission admission;               // the same connections, as admission sees them
    size_t bodiesReserved = 0;                   // the body budget taken by requests still being read
    std::deque<std::pair<double, uint64_t>> cutOffs;
    bool sweepArmed = false;
    std::unique_ptr<DnsSdService> advertisement;

    // The TLS listener for access from outside the home (RemoteTls.cpp). Each
    // TLS connection is decrypted here and handed to the routes through a
    // socket pair, so they serve both listeners alike.
    struct TlsLink {
        explicit TlsLink(TlsSession s) : session(std::move(s)) {}
        TlsSession session;
        int outer = -1;  // the peer's TCP socket
        int inner = -1;  // our end of the pair whose other end is the connection
        std::string toPlain, toTls;  // bytes on their way in each direction
        bool handshaken = false, tlsEof = false, plainEof = false, innerShut = false;
    };
    std::atomic<InternetHooks*> internet{nullptr};
    int tlsListenFd = -1;
    std::atomic<uint16_t> tlsPort{0};
    std::optional<TlsContext> tlsContext;
    std::map<int, TlsLink> tlsLinks;  // by outer socket

    RemoteStore store;
    // The pairing code: made, checked and ended only on the server's thread,
    // which publishes each change to the window's state in order. Empty once
    // used, guessed at too often, or when none could be made. Guesses are
    // checked and counted here, one at a time.
    std::string code;
    double codeExpires = 0;
    int failedAttempts = 0;                  // wrong codes since the last new code, all peers together
    std::map<std::string, double> lastAttempt;  // peer → monotonic time of its last pairing attempt

    std::set<uint64_t> sse;                  // open event streams
    std::string lastPayload;
    double lastSent = -1e300;                // monotonic
    uint64_t tickerGeneration = 0;           // 0: no ticker
    uint64_t tickers = 0;                    // tickers started so far
    std::unique_ptr<PollThread> loop;        // last: its thread stops before the rest goes

    Core(Options o, RemoteState* s);
    ~Core();

    void log(const std::string& line) const;
    std::weak_ptr<Core> weak() { return weak_from_this(); }
    // Runs fn on the main thread with the core, unless it is gone by then.
    void onMain(std::function<void(Core&)> fn);
    // Runs fn on the server thread with the core, unless it is gone by then.
    void onLoop(std::function<void(Core&)> fn);

    // Life cycle (RemoteServer.cpp)
    void setEnabled(bool on);
    void listen(uint16_t candidate, int attempts);
    void stop();
    void accept();
    void armSweep();
    void close(uint64_t id);
    void watch(uint64_t id);
    void ready(uint64_t id, short revents);
    void receive(uint64_t id);
    void send(uint64_t id, std::string bytes);
    void flush(uint64_t id);
    void saveStore();
    void admit(int fd, std::string peer, bool tls, bool external);
    void release(Connection& c);
    int openListener(uint16_t candidate) const;

    // Access from outside the home (RemoteTls.cpp)
    void startTLS(const TlsIdentity& identity, uint16_t candidate, int attempts);
    void acceptTLS();
    void pumpTLS(int outer);
    void closeTLS(int outer);
    void stopTLS();

    // Routes (RemoteRoutes.cpp)
    bool isPublic(const HTTPRequest& head) const;
    bool checkHead(uint64_t id);
    void handle(uint64_t id, HTTPRequest request);
    void art(uint64_t id, const HTTPRequest& request);
    void icon(uint64_t id);
    void bridge(uint64_t id, HTTPRequest request);
    void unpair(uint64_t id, const HTTPRequest& request);

    // Library sharing (RemoteSync.cpp)
    void sync(uint64_t id, HTTPRequest request);

    // File downloads (RemoteFile.cpp)
    void sendFile(uint64_t id, const HTTPRequest& request);
    void streamFile(uint64_t id, const std::string& path, bool known, const std::optional<std::string>& range);
    bool nextChunk(uint64_t id);
    static void endFile(Connection& c);

    // Pairing (RemotePairing.cpp)
    void rotateCode();
    std::optional<RemoteDevice> device(const HTTPRequest& request);
    void pair(uint64_t id, const HTTPRequest& request);

    // Event streams (RemoteEvents.cpp)
    void openEvents(uint64_t id);
    void startTicker();
    void scheduleTick(uint64_t generation);
    void pushNow();
    void broadcast(const std::string& data);
    void closeStreams(const std::function<bool(const Connection&)>& which);
};

// The player status for the event streams (Options::status, else the app's
// player); main thread.
std::optional<Json> remoteStatus(const RemoteServer::Options& options);

}  // namespace quavel
