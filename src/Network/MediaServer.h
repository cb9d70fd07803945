#pragma once
// The small HTTP/1.1 file server from which network renderers fetch the
// tracks they play. Each local file handed to a renderer gets an unguessable
// URL, http://<LAN address>:<port>/m/<32 hex digits>/track.<ext>, that stays
// valid while the app runs; nothing else is served. Peers on private
// networks only, one request per connection, HEAD and single byte ranges,
// and the DLNA headers renderers expect. Which connections are kept when
// many arrive is ConnectionAdmission's rule, as on the phone remote's server:
// one host (an IPv6 /64) holds a share of them at most, and a full server
// takes from the host holding the most, so idle connections of one LAN host
// never keep a renderer out. A renderer given a URL is a known peer: its
// requests rank above strangers' while they arrive, and its fetch of a token
// issued to its address is kept, so neither idle hosts nor a burst of new
// connections take it. Another host that shows the token (any control point
// can read it from the renderer) is served as the stranger it is. A URL it
// issued whose file it cannot serve (gone, empty, no file) is refused only
// after a second: a renderer told to play the next track may fetch the
// failed one again first, and must have let go of that stream by then.
//
// Threads: url(), start(), port() and path() from any thread but the
// server's own; every connection, read and send on the thread "Quavel.media".

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavel {

class Clock;

class MediaServer {
public:
    static constexpr size_t kChunk = 262144;        // bytes of body in flight per connection
    // Bytes of one request's header block; a whole request, a body it
    // carries included, holds at most twice as many.
    static constexpr size_t kMaxRequest = 16384;

    struct Options {
        const Clock* clock = nullptr;     // nullptr: the system clock
        // This machine's LAN addresses, the main one first; empty: lanIPv4().
        std::function<std::vector<std::string>()> addresses;
        double requestDeadline = 10;      // seconds for a whole request to arrive
        size_t maxConnections = 64;       // connections held at once
        size_t maxPerGroup = 16;          // of them from one host (an IPv4 address, an IPv6 /64)
        uint16_t port = 0;                // 0: an ephemeral port
    };

    // The app's server, made on first use and never released.
    static MediaServer& shared();

    MediaServer();
    explicit MediaServer(Options options);
    // Closes the listener and every connection.
    ~MediaServer();
    // Ends the server's thread (the app's server, never destroyed, at quit):
    // nothing is served after it. A second call does nothing.
    void stop();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // The URL under which a renderer at `peer` (its address as discovery
    // found it) fetches the file at `path`, starting the server first; none
    // when the server cannot listen or this machine has no LAN address. The
    // same path always gets the same token. The file itself is not looked at.
    std::optional<std::string> url(const std::string& path, const std::optional<std::string>& peer = {});
    // Listens, when not listening yet; true when listening. Callers that
    // arrive together share one attempt.
    bool start();
    uint16_t port() const { return port_.load(); }
    // The path issued under token.
    std::optional<std::string> path(const std::string& token) const;
    // Bytes of file sent under token so far to the addresses it was issued
    // to (heads and refusals count nothing, nor other hosts' fetches); none
    // for a token never issued. Lets a renderer's owner tell a device that
    // never got the file from one that plays it.
    std::optional<uint64_t> served(const std::string& token) const;
    // Requests for token answered "not found" since its file could not be
    // served (gone, empty); none for a token never issued.
    std::optional<uint64_t> refused(const std::string& token) const;

    // Content type for a file extension (any case).
    static std::string mime(std::string_view extension);
    // The address of `addresses` on the peer's /24 network, else the first;
    // a loopback peer is answered on loopback.
    static std::optional<std::string> localIP(const std::vector<std::string>& addresses,
                                              const std::optional<std::string>& peer);
    // Whether a peer's address text lies on a private, loopback or link-local network.
    static bool isPrivate(std::string_view address);

private:
    struct Server;

    Options options_;
    std::mutex startMutex_;             // one start at a time
    std::atomic<uint16_t> port_{0};
    struct File {
        std::string path;
        std::atomic<uint64_t> served{0};  // to `peers`; counted on the server's thread, read anywhere
        std::atomic<uint64_t> refused{0};  // to anyone; the same
        std::set<std::string> peers;      // the renderers' addresses it was issued to
    };
    struct Issued {
        std::optional<std::string> path;    // none for an unknown token
        std::atomic<uint64_t>* served = nullptr;  // where its bytes are counted
        bool toPeer = false;                // issued to the address that asks
        std::atomic<uint64_t>* refused = nullptr;  // where its refusals are counted
    };
    // The file issued under token, as `peer` asks for it. Entries live as long as the server.
    Issued file(const std::string& token, const std::string& peer);
    std::optional<uint64_t> count(const std::string& token, std::atomic<uint64_t> File::*counter) const;

    mutable std::mutex tokensMutex_;
    std::map<std::string, File> files_;          // token → file; guarded by tokensMutex_
    std::map<std::string, std::string> byPath_;  // path → token; guarded by tokensMutex_
    std::shared_ptr<Server> server_;
};

}  // namespace quavel
