#include "Network/MediaServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "Network/ByteRange.h"
#include "Platform/Clock.h"
#include "Platform/ConnectionAdmission.h"
#include "Platform/Crypto.h"
#include "Platform/DecimalInteger.h"
#include "Platform/HTTPIntake.h"
#include "Platform/HTTPRequest.h"
#include "Platform/JsonReply.h"
#include "Platform/LanIPv4.h"
#include "Platform/PollThread.h"
#include "Platform/UniqueFd.h"

namespace quavel {
namespace {

constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr int kAcceptBatch = 16;  // connections accepted before those already open are read again
// A renderer told to play the next track may first fetch the failed one
// again (gmediarender does), and a 404 that reaches it before it has let go
// of that stream ends the new one too, silently: an issued file that cannot
// be served is answered after this many seconds.
constexpr double kUnservableAnswer = 1;

// The empty answer that refuses a request with `status`.
std::string refusal(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(JsonReply::reasonPhrase(status)) +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The file's extension for its URL, in lower case; "bin" when it has none or
// one that could not stand in a URL as it is.
std::string urlExtension(const std::string& path) {
    std::string ext = lower(std::filesystem::path(path).extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    const bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    return plain ? ext : "bin";
}

std::string peerText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

// Everything that lives on the thread "Quavel.media". The owner stops the
// thread before it lets go of the rest.
struct MediaServer::Server {
    struct Connection {
        UniqueFd socket;
        std::string peer;       // the address it comes from
        HTTPIntake intake{{MediaServer::kMaxRequest, 2 * MediaServer::kMaxRequest}};
        std::string buffer;     // the head still to send
        size_t sent = 0;
        UniqueFd file;
        int64_t offset = 0;     // next body byte to send
        int64_t last = -1;      // last body byte; below offset: no body
        std::atomic<uint64_t>* served = nullptr;  // the file's count of bytes sent
        bool answering = false;
        bool draining = false;  // refused: its reply is out, what the peer still sends is read and dropped
    };

    MediaServer& owner;
    const Clock& clock;
    UniqueFd listener;
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, Connection> connections;
    ConnectionAdmission admission;     // the same connections, as admission sees them
    std::unique_ptr<PollThread> loop;  // last: its thread stops before the rest goes

    Server(MediaServer& o, const Clock& c)
        : owner(o), clock(c), admission({o.options_.maxConnections, o.options_.maxPerGroup}),
          loop(std::make_unique<PollThread>("Quavel.media", c)) {}

    void listen(UniqueFd fd) {
        listener = std::move(fd);
        loop->watch(listener.get(), POLLIN, [this](short revents) {
            if (revents & (POLLERR | POLLNVAL)) return fail();
            accept();
        });
    }

    // A listener that broke no longer serves its port: forget the port, so
    // the next URL request listens anew instead of handing out dead URLs.
    void fail() {
        loop->unwatch(listener.get());
        listener.reset();
        owner.port_.store(0);
    }

    // A bounded batch: between two batches of a flood the open connections
    // are read, so a renderer's request is read before a flood could take its place.
    void accept() {
        for (int n = 0; n < kAcceptBatch; ++n) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            UniqueFd fd(::accept4(listener.get(), reinterpret_cast<sockaddr*>(&address), &length,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) {
                if (errno == EMFILE || errno == ENFILE) pauseAccepting();
                return;
            }
            // Only peers on a private network, and no pile of idle connections.
            const std::string peer = peerText(address);
            if (!MediaServer::isPrivate(peer)) continue;
            const std::optional<std::vector<uint64_t>> room = admission.makeRoom(peer);
            if (!room) continue;
            for (const uint64_t victim : *room) close(victim);
            const uint64_t id = nextId++;
            const int raw = fd.get();
            connections[id].socket = std::move(fd);
            connections[id].peer = peer;
            admission.add(id, peer);
            loop->watch(raw, POLLIN, [this, id](short) { receive(id); });
            loop->after(owner.options_.requestDeadline, [this, id] {
                const auto it = connections.find(id);
                if (it != connections.end() && (!it->second.answering || it->second.draining)) close(id);
            });
        }
    }

    void pauseAccepting() {
        loop->unwatch(listener.get());
        loop->after(0.1, [this] {
            if (listener) listen(std::move(listener));
        });
    }

    void close(uint64_t id) {
        const auto it = connections.find(id);
        if (it == connections.end()) return;
        loop->unwatch(it->second.socket.get());
        connections.erase(it);
        admission.remove(id);
    }

    void receive(uint64_t id) {
        Connection& c = connections.at(id);
        using Received = HTTPIntake::Received;
        const HTTPIntake::Step step = c.intake.receive(c.socket.get());
        if (step.received == Received::Again) return;
        if (step.received == Received::Closed) return close(id);
        // A header block past the limit, a body past it, or one that can never be a request.
        if (step.received == Received::Refused) return refuse(id, refusal(c.intake.refusal()));
        // A renderer's request carries no body. One that does is served all
        // the same once its body is in, unless that body is chunked.
        if (step.headArrived && c.intake.head().headers.count("transfer-encoding")) return refuse(id, refusal(400));
        if (step.received != Received::Complete) return;
        const HTTPRequest request = c.intake.take();
        c.answering = true;
        admission.set(id, ConnectionAdmission::Stage::Answering);
        serve(id, request);
    }

    // The refusal, then what the peer still sends is drained: closing with its bytes
    // unread would reset the connection and could destroy the reply.
    void refuse(uint64_t id, std::string_view reply) {
        Connection& c = connections.at(id);
        c.answering = c.draining = true;
        admission.set(id, ConnectionAdmission::Stage::Spent);
        c.buffer = std::string(reply);
        c.sent = 0;
        loop->watch(c.socket.get(), POLLOUT, [this, id](short revents) { pump(id, revents); });
    }

    void drain(uint64_t id) {
        char chunk[4096];
        const ssize_t n = ::recv(connections.at(id).socket.get(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) close(id);
    }

    void serve(uint64_t id, const HTTPRequest& request) {
        Connection& c = connections.at(id);
        const auto parts = pieces(request.path, '/');
        std::optional<std::string> path;
        std::atomic<uint64_t>* refused = nullptr;
        if (parts.size() >= 2 && parts[0] == "m") {
            const Issued issued = owner.file(std::string(parts[1]), c.peer);
            path = issued.path;
            // Only the renderer's own fetch tells it got the file: a LAN host
            // fetching the URL meanwhile must not pass for it.
            c.served = issued.toPeer ? issued.served : nullptr;
            refused = issued.refused;
            // A renderer's fetch: taken for no one else while anything else
            // can go. Only from the address the URL was made for: the token
            // is no secret on the network, any control point reads it from the renderer.
            if (issued.toPeer) admission.keep(id);
        }
        struct stat info {};
        if (path) c.file.reset(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
        if (!c.file || ::fstat(c.file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
            if (!path) return reply(id, std::string(kNotFound));
            // Meanwhile what the peer sends is dropped, and its close noticed.
            loop->watch(c.socket.get(), POLLIN, [this, id](short) { drain(id); });
            return loop->after(kUnservableAnswer, [this, id, refused] {
                if (!connections.count(id)) return;
                reply(id, std::string(kNotFound));
                refused->fetch_add(1, std::memory_order_relaxed);
            });
        }

        const int64_t size = info.st_size;
        const auto header = request.headers.find("range");
        const ByteRange range = ByteRange::parse(
            header == request.headers.end() ? std::nullopt : std::optional<std::string_view>(header->second), size);
        if (range.unsatisfiable)
            return reply(id, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

        std::string head = range.partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        head += "Content-Type: " + MediaServer::mime(std::filesystem::path(*path).extension().string()) + "\r\n";
        head += "Content-Length: " + std::to_string(range.length()) + "\r\n";
        head += "Accept-Ranges: bytes\r\n";
        head += "transferMode.dlna.org: Streaming\r\n";
        head += "contentFeatures.dlna.org: DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000\r\n";
        head += "Access-Control-Allow-Origin: *\r\n";
        head += "Connection: close\r\n";
        if (range.partial)
            head += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                    std::to_string(size) + "\r\n";
        head += "\r\n";
        if (request.method != "HEAD") {
            c.offset = range.first;
            c.last = range.last;
        }
        reply(id, std::move(head));
    }

    void reply(uint64_t id, std::string head) {
        Connection& c = connections.at(id);
        c.buffer = std::move(head);
        c.sent = 0;
        loop->watch(c.socket.get(), POLLOUT, [this, id](short revents) { pump(id, revents); });
    }

    // Head first, then the body straight from the file, one chunk at a time:
    // the next chunk goes only once the socket has taken the previous one.
    void pump(uint64_t id, short revents) {
        Connection& c = connections.at(id);
        if (revents & (POLLERR | POLLHUP)) return close(id);
        while (c.sent < c.buffer.size()) {
            const ssize_t n = ::send(c.socket.get(), c.buffer.data() + c.sent, c.buffer.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n < 0) return close(id);
            c.sent += size_t(n);
        }
        if (c.draining) {
            ::shutdown(c.socket.get(), SHUT_WR);
            return loop->watch(c.socket.get(), POLLIN, [this, id](short) { drain(id); });
        }
        if (c.offset > c.last) return close(id);
        const size_t want = size_t(std::min<int64_t>(c.last - c.offset + 1, int64_t(kChunk)));
        off_t offset = c.offset;
        const ssize_t n = ::sendfile(c.socket.get(), c.file.get(), &offset, want);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return close(id);  // read error or a file cut short: the device sees a short body
        c.offset += n;
        if (c.served) c.served->fetch_add(uint64_t(n), std::memory_order_relaxed);
        if (c.offset > c.last) close(id);
    }
};

MediaServer& MediaServer::shared() {
    static MediaServer* server = new MediaServer(Options{});
    return *server;
}

MediaServer::MediaServer() : MediaServer(Options{}) {}

MediaServer::MediaServer(Options options)
    : options_(std::move(options)),
      server_(std::make_shared<Server>(*this, options_.clock ? *options_.clock : Clock::system())) {}

MediaServer::~MediaServer() { stop(); }

void MediaServer::stop() { server_->loop->stop(); }

bool MediaServer::start() {
    std::lock_guard lock(startMutex_);
    if (port_.load() != 0) return true;
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    const uint16_t port = ntohs(address.sin_port);
    // The socket already accepts; the thread starts watching it shortly.
    server_->loop->post([server = server_.get(), raw = fd.release()] { server->listen(UniqueFd(raw)); });
    port_.store(port);
    return true;
}

std::optional<std::string> MediaServer::url(const std::string& path, const std::optional<std::string>& peer) {
    if (!start()) return std::nullopt;
    std::string token;
    {
        std::lock_guard lock(tokensMutex_);
        const auto it = byPath_.find(path);
        if (it != byPath_.end()) {
            token = it->second;
        } else {
            try {
                token = Crypto::randomHex(16);
            } catch (const std::exception&) {
                return std::nullopt;  // no unguessable token, no URL
            }
            files_[token].path = path;
            byPath_[path] = token;
        }
        if (peer) files_[token].peers.insert(ConnectionAdmission::addressOf(*peer));
    }
    const auto host = localIP(options_.addresses ? options_.addresses() : lanIPv4(), peer);
    if (!host) return std::nullopt;
    // The renderer is a known peer from now on: its requests rank above strangers' while they arrive.
    if (peer) server_->loop->post([server = server_.get(), peer = *peer] { server->admission.know(peer); });
    return "http://" + *host + ":" + std::to_string(port_.load()) + "/m/" + token + "/track." + urlExtension(path);
}

std::optional<std::string> MediaServer::path(const std::string& token) const {
    std::lock_guard lock(tokensMutex_);
    const auto it = files_.find(token);
    if (it == files_.end()) return std::nullopt;
    return it->second.path;
}

std::optional<uint64_t> MediaServer::served(const std::string& token) const { return count(token, &File::served); }

std::optional<uint64_t> MediaServer::refused(const std::string& token) const { return count(token, &File::refused); }

std::optional<uint64_t> MediaServer::count(const std::string& token, std::atomic<uint64_t> File::*counter) const {
    std::lock_guard lock(tokensMutex_);
    const auto it = files_.find(token);
    if (it == files_.end()) return std::nullopt;
    return (it->second.*counter).load(std::memory_order_relaxed);
}

MediaServer::Issued MediaServer::file(const std::string& token, const std::string& peer) {
    std::lock_guard lock(tokensMutex_);
    const auto it = files_.find(token);
    if (it == files_.end()) return {};
    return {it->second.path, &it->second.served, it->second.peers.count(ConnectionAdmission::addressOf(peer)) > 0,
            &it->second.refused};
}

std::string MediaServer::mime(std::string_view extension) {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    static const std::map<std::string, std::string, std::less<>> table{
        {"flac", "audio/flac"}, {"m4a", "audio/mp4"},  {"alac", "audio/mp4"},  {"mp4", "audio/mp4"},
        {"aac", "audio/mp4"},   {"mp3", "audio/mpeg"}, {"wav", "audio/wav"},   {"wave", "audio/wav"},
        {"aif", "audio/aiff"},  {"aiff", "audio/aiff"}, {"aifc", "audio/aiff"}, {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},   {"dsf", "audio/x-dsf"}, {"dff", "audio/x-dff"},
    };
    const auto it = table.find(lower(extension));
    return it == table.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> MediaServer::localIP(const std::vector<std::string>& addresses,
                                                const std::optional<std::string>& peer) {
    // A renderer on this machine reaches the server on loopback.
    if (peer && peer->starts_with("127.")) return "127.0.0.1";
    if (peer) {
        const auto parts = pieces(*peer, '.');
        std::string prefix;
        for (size_t i = 0; i < std::min<size_t>(3, parts.size()); ++i) prefix += (i ? "." : "") + std::string(parts[i]);
        if (!prefix.empty())
            for (const std::string& a : addresses)
                if (a.starts_with(prefix + ".")) return a;
    }
    if (addresses.empty()) return std::nullopt;
    return addresses.front();
}

bool MediaServer::isPrivate(std::string_view address) {
    address = address.substr(0, address.find('%'));
    if (address.starts_with("::ffff:")) address.remove_prefix(7);
    std::vector<int64_t> numbers;
    for (std::string_view piece : pieces(address, '.'))
        if (const auto n = parseDecimalInteger(piece); n && *n >= 0 && *n <= 255 && std::isdigit(static_cast<unsigned char>(piece[0])))
            numbers.push_back(*n);
    if (numbers.size() == 4) {
        const int64_t a = numbers[0], b = numbers[1];
        return a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
               (a == 192 && b == 168);
    }
    return address.starts_with("fe80") || address.starts_with("fc") || address.starts_with("fd") || address == "::1";
}

}  // namespace quavel
