#include "API/LocalAPI.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "API/APIContext.h"
#include "Platform/HTTPRequest.h"
#include "Platform/JsonReply.h"
#include "Platform/PollThread.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"

namespace quavel {
namespace {

constexpr size_t kReadSize = 65536;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

void systemLog(const std::string& line) {
    syslog(LOG_NOTICE, "%s", line.c_str());
    if (::isatty(STDERR_FILENO)) fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// Everything that lives on the thread "Quavel.api". Replies from the main
// thread find it through a weak pointer, so a late one after the server is
// gone is dropped.
struct LocalAPI::Server : std::enable_shared_from_this<LocalAPI::Server> {
    struct Connection {
        int fd = -1;
        std::string buffer;   // the request so far, then the reply still to send
        size_t sent = 0;
        bool answered = false;
    };

    Options options;
    const Clock& clock;
    std::atomic<uint16_t>& port;
    std::string token;  // set before the thread sees any work
    int listenFd = -1;
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, Connection> connections;
    std::deque<std::pair<double, uint64_t>> cutOffs;  // in accept order, so in deadline order
    bool sweepArmed = false;
    std::unique_ptr<PollThread> loop;  // last: its thread stops before the rest goes

    Server(Options o, std::atomic<uint16_t>& p)
        : options(std::move(o)), clock(options.clock ? *options.clock : Clock::system()), port(p),
          loop(std::make_unique<PollThread>("Quavel.api", clock)) {}

    ~Server() {
        loop.reset();  // stopped already by ~LocalAPI
        for (auto& [id, c] : connections) ::close(c.fd);
        if (listenFd >= 0) ::close(listenFd);
    }

    void log(const std::string& line) const { options.log ? options.log(line) : systemLog(line); }

    // --- listening

    void listen(uint16_t candidate, int attempts) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return retry(candidate, attempts);
        // Address reuse only: a second listener on the same port must fail, so
        // the next port is tried and nobody shares ours.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(candidate);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            const int err = errno;
            ::close(fd);
            log("Quavel API: puerto " + std::to_string(candidate) + " no disponible (" + std::strerror(err) + ")");
            return retry(candidate, attempts);
        }
        listenFd = fd;
        loop->watch(fd, POLLIN, [this](short) { accept(); });
        std::string error;
        if (!LocalAPI::writeInfo(options.infoPath, candidate, token, &error))
            log("Quavel API: no publico el puerto ni la clave (" + error + ")");
        log("Quavel API escuchando en 127.0.0.1:" + std::to_string(candidate));
        // Last, so whoever sees the port finds the file written and the line logged.
        port.store(candidate);
    }

    void retry(uint16_t candidate, int attempts) {
        if (attempts < 2 || candidate == UINT16_MAX) return;
        loop->after(options.retryDelay, [weak = weak_from_this(), candidate, attempts] {
            if (auto self = weak.lock()) self->listen(uint16_t(candidate + 1), attempts - 1);
        });
    }

    // --- connections

    void accept() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE) pauseAccepting();
                return;
            }
            const uint64_t id = nextId++;
            Connection c;
            c.fd = fd;
            connections.emplace(id, std::move(c));
            loop->watch(fd, POLLIN, [this, id](short) { receive(id); });
            cutOffs.emplace_back(clock.monotonic() + options.cutOff, id);
            armSweep();
        }
    }

    // Out of descriptors: stop taking connections for a moment instead of spinning.
    void pauseAccepting() {
        loop->unwatch(listenFd);
        loop->after(0.1, [this] { loop->watch(listenFd, POLLIN, [this](short) { accept(); }); });
    }

    void armSweep() {
        if (sweepArmed || cutOffs.empty()) return;
        sweepArmed = true;
        loop->after(cutOffs.front().first - clock.monotonic(), [this] {
            sweepArmed = false;
            const double now = clock.monotonic();
            while (!cutOffs.empty() && cutOffs.front().first <= now) {
                close(cutOffs.front().second);
                cutOffs.pop_front();
            }
            armSweep();
        });
    }

    void close(uint64_t id) {
        const auto it = connections.find(id);
        if (it == connections.end()) return;
        loop->unwatch(it->second.fd);
        ::close(it->second.fd);
        connections.erase(it);
    }

    void receive(uint64_t id) {
        Connection& c = connections.at(id);
        char chunk[kReadSize];
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return close(id);  // the peer stopped sending, or failed, before a whole request
        c.buffer.append(chunk, size_t(n));
        if (c.buffer.size() > options.maxBuffer) return close(id);
        const auto headerEnd = c.buffer.find(kHeaderEnd);
        if (headerEnd == std::string::npos ? c.buffer.size() > options.maxHeader + 3 : headerEnd > options.maxHeader)
            return close(id);
        auto request = HTTPRequest::parse(c.buffer);
        if (!request) return;
        c.buffer.clear();
        loop->unwatch(c.fd);
        handle(id, std::move(*request));
    }

    void handle(uint64_t id, HTTPRequest request) {
        const auto auth = request.headers.find("authorization");
        if (auth == request.headers.end() || !Crypto::equalConstantTime(auth->second, "Bearer " + token))
            return send(id, 401, {{"error", "Token no válido"}});
        // A chunked body cannot be read here; taking it as empty would run
        // the route on its defaults.
        if (request.headers.count("transfer-encoding"))
            return send(id, 400, {{"error", "Transfer-Encoding no admitido; envía Content-Length"}});
        Json body = Json::object();
        if (!request.body.empty()) {
            auto parsed = parseJson(request.body);
            if (!parsed || !parsed->is_object()) return send(id, 400, {{"error", "El cuerpo no es JSON válido"}});
            body = std::move(*parsed);
        }
        auto done = [weak = weak_from_this(), id](int code, Json reply) {
            if (auto self = weak.lock())
                self->loop->post([weak, id, code, reply = std::move(reply)] {
                    if (auto server = weak.lock()) server->send(id, code, reply);
                });
        };
        const Dispatch dispatch = options.dispatch ? options.dispatch : Dispatch(APIRoutes::dispatch);
        dispatch(std::move(request.method), std::move(request.path), std::move(request.query), std::move(body),
                 std::move(done));
    }

    void send(uint64_t id, int code, const Json& body) {
        const auto it = connections.find(id);
        if (it == connections.end()) return;  // cut off meanwhile
        it->second.buffer = JsonReply::build(code, body);
        it->second.sent = 0;
        it->second.answered = true;
        flush(id);
    }

    void flush(uint64_t id) {
        Connection& c = connections.at(id);
        while (c.sent < c.buffer.size()) {
            const ssize_t n = ::send(c.fd, c.buffer.data() + c.sent, c.buffer.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                loop->watch(c.fd, POLLOUT, [this, id](short) { flush(id); });
                return;
            }
            if (n < 0) return close(id);
            c.sent += size_t(n);
        }
        // The reply is the whole conversation. Closing at once with unread
        // bytes from the peer would reset the connection and could destroy
        // the reply in flight, so end our side and discard until the peer closes.
        ::shutdown(c.fd, SHUT_WR);
        c.buffer.clear();
        loop->watch(c.fd, POLLIN, [this, id](short) { discard(id); });
    }

    void discard(uint64_t id) {
        char chunk[4096];
        const ssize_t n = ::recv(connections.at(id).fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) close(id);
    }
};

LocalAPI& LocalAPI::shared() {
    static LocalAPI* api = new LocalAPI(Options{});
    return *api;
}

LocalAPI::LocalAPI(Options options) {
    if (options.infoPath.empty()) options.infoPath = defaultInfoPath();
    server_ = std::make_shared<Server>(std::move(options), port_);
}

LocalAPI::~LocalAPI() {
    // Stop the thread here, so that the server is never released on it.
    server_->loop->stop();
}

void LocalAPI::start(Player* player, Library* library) {
    APIContext::shared().set(player, library);
    if (started_) return;
    started_ = true;
    try {
        token_ = loadOrCreateToken(server_->options.infoPath);
    } catch (const std::exception& e) {
        server_->log(std::string("Quavel API: sin clave segura, la API queda apagada (") + e.what() + ")");
        return;
    }
    server_->token = token_;
    server_->loop->post([weak = std::weak_ptr<Server>(server_)] {
        if (auto server = weak.lock()) server->listen(server->options.firstPort, server->options.attempts);
    });
}

}  // namespace quavel
