#pragma once
// The phone remote's server: a plain HTTP/1.1 listener from port 47850 (ten
// ports at most) for phones and browsers on the home network, advertised as
// "_quavel._tcp" over DNS-SD. Peers outside the private ranges are closed at
// once there; access from outside the home adds a TLS listener, whose peers
// from outside get no answer at all unless they show a paired device's
// cookie. Each connection carries one request of at most 8,000,000 bytes,
// read headers first: a request that needs a paired device and has none is
// answered 401 before its body is read, a route open to every peer takes
// at most a few KiB of body, and the bodies being read at once share one
// budget. Replies close their connection (an unpaired peer's at once, not
// waiting for the peer to close); event streams stay open, a few per device.
// Which connections are kept when many arrive is ConnectionAdmission's rule:
// a group of addresses (an IPv6 /64) holds a share at most, a full server
// takes from the group holding the most, and a paired device's connections
// are never taken. Paired devices are kept in remote.json (0600), each only
// as the SHA-256 of its cookie.
//
// Threads: construct, bootstrap, setEnabled and rotateCode on the main
// thread, which also owns state(); forget from any thread. Sockets, routes,
// the device store, the pairing code and the event streams live on the
// thread "Quavel.remote", which publishes them to state().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/APIRoutes.h"
#include "Remote/RemoteState.h"

namespace quavel {

class Clock;
class Library;
struct TlsIdentity;

// What the server tells access from outside the home, and asks of it. Calls
// come from the server's thread and must not wait for it.
class InternetHooks {
public:
    virtual ~InternetHooks() = default;
    // Whether access from outside is switched on in its own settings.
    virtual bool storedOn() const = 0;
    // Publishes the stored switch and its status (main thread, at start-up).
    virtual void loadIntoState() = 0;
    virtual void serverReady() = 0;              // the plain listener is ready
    virtual void serverStopped() = 0;            // the plain listener closed
    virtual void tlsReady(uint16_t port) = 0;    // the TLS listener is ready
    // {"id", "cert"} for another computer, or nothing while access is off.
    virtual std::optional<Json> accessInfo() = 0;
};

class RemoteServer {
public:
    static constexpr uint16_t kFirstPort = 47850;
    static constexpr int kAttempts = 10;
    static constexpr double kCodeLifetime = 600;    // seconds a pairing code is accepted
    static constexpr double kAttemptSpacing = 1.5;  // seconds between two pairing attempts of one host
    static constexpr int kWrongCodes = 5;           // wrong codes (all peers together) that end a code
    static constexpr size_t kPublicBody = 4096;     // bytes of body a route open to every peer takes
    static constexpr double kSeenInterval = 300;    // seconds between two writes of a device's lastSeen

    using Dispatch = std::function<void(std::string method, std::string path, APIRoutes::Query query, Json body,
                                        APIRoutes::Done done)>;
    // A cover for the phone: whether the album exists, and its JPEG when there is one.
    struct Cover {
        bool albumFound = false;
        std::optional<std::string> jpeg;
    };

    struct Options {
        uint16_t firstPort = kFirstPort;
        int attempts = kAttempts;
        std::string bindAddress = "::";  // every interface, IPv4 and IPv6
        double cutOff = 30;              // seconds from acceptance a connection may live (streams excepted)
        size_t maxRequest = 8'000'000;   // bytes of one request
        size_t maxHead = 64 * 1024;      // bytes of its header block
        size_t maxConnections = 256;     // connections held at once, streams included
        size_t maxPerGroup = 64;         // of them from one group of addresses (an IPv4 address, an IPv6 /64)
        size_t bodyBudget = 64 << 20;    // bytes of request bodies being read at once, all connections together
        size_t maxStreams = 32;          // event streams open at once
        size_t maxStreamsPerDevice = 4;  // event streams of one paired device
        size_t maxStreamBacklog = 1 << 20;  // bytes a stream may fall behind before it is closed
        std::string storePath;           // "" = remote.json in the support folder
        const Clock* clock = nullptr;    // nullptr = the system clock
        std::string serviceName;         // DNS-SD name; "" = the computer's name, else "Quavel"
        bool advertise = true;           // publish the DNS-SD service
        // Main thread unless said otherwise; empty = the app's own.
        Dispatch dispatch;                                 // any thread: APIRoutes::dispatch
        std::function<std::optional<Json>()> status;       // the player status; nullopt without a player
        std::function<void(std::string albumID, int size, std::function<void(Cover)> done)> cover;
        std::function<std::optional<std::string>()> icon;  // the 180×180 app icon as PNG
        std::function<bool(const std::string& path)> knownPath;  // whether the library has a track of that file
        std::function<Library*()> syncLibrary;                   // the library the sharing routes serve
        // The address a peer is judged by, given the one it connects from
        // (tests stand in outside peers this way). Server thread.
        std::function<std::string(const std::string&)> peerAddress;
        // Host names the Host header may carry beside this machine's own.
        std::vector<std::string> extraHosts;
        // When set, each new pairing code is also written to this file (0600):
        // how a test harness driving a running program learns it.
        std::string codeFile;
        // Secure random bytes for the pairing code (server thread); throws
        // when the system has none. Empty = Crypto::randomBytes.
        std::function<std::string(size_t)> randomBytes;
        std::function<void(const std::string&)> log;  // empty = the system log
    };

    // The app's server, made on first use (on the main thread).
    static RemoteServer& shared();

    explicit RemoteServer(Options options);
    // Closes the listener and every connection.
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Main thread, once: loads remote.json, publishes its devices, makes a
    // pairing code and turns the server on when the file says so.
    void bootstrap();
    // Main thread: turns the server on (listening from the first port) or
    // off (closing every event stream), and stores the choice.
    void setEnabled(bool on);
    // Main thread, at quit: ends the server's thread, so that none of its work
    // runs while the program's objects go. Nothing is served afterwards.
    void stop();
    // Main thread: a new pairing code, accepted for kCodeLifetime seconds,
    // made on the server's thread and published to state() soon after.
    void rotateCode();
    // Removes a paired device and closes every event stream. Any thread.
    void forget(const std::string& id);

    // Access from outside the home. attachInternet on the main thread before
    // bootstrap (nullptr detaches); the rest from any thread.
    void attachInternet(InternetHooks* hooks);
    // Turns the server on if it is off; once its listener exists, tells the hooks it is ready.
    void ensureRunningForInternet();
    // A TLS listener from `port` (each failed attempt tries the next port);
    // nothing when one runs already. Its peers reach the same routes, and
    // those outside the private ranges only with a paired device's cookie.
    void startTLS(const TlsIdentity& identity, uint16_t port, int attempts);
    // Closes the TLS listener and every connection that came through it.
    void stopTLS();
    uint16_t tlsPort() const;

    // Main thread.
    RemoteState& state() { return *state_; }
    // Whether a listener runs, and its port (0 when none). Any thread.
    bool running() const { return port() != 0; }
    uint16_t port() const;
    // Open event streams; waits for the server's thread.
    size_t streams() const;
    // Waits until the server's thread has run the work posted to it and the
    // timers due by now on its clock. Any thread but the server's; what that
    // work posts to the main thread runs at the loop's next turn.
    void sync() const;

private:
    struct Core;
    std::unique_ptr<RemoteState> state_;
    std::shared_ptr<Core> core_;
};

}  // namespace quavel
