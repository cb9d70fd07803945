#include "API/LocalAPI.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <optional>

#include "API/APIContext.h"
#include "Platform/HTTPIntake.h"
#include "Platform/JsonReply.h"
#include "Platform/PollThread.h"
#include "Platform/UniqueFd.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

constexpr int kAcceptBatch = 16;
// Seconds a newcomer's head has to show its first bytes before its place can
// go to another newcomer: a client's request follows its connect at once,
// but the server may take the connection in between.
constexpr double kHeadChance = 1;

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
        UniqueFd fd;
        HTTPIntake intake;
        bool admitted = false;  // its head carried the token
        bool answered = false;  // its reply is out: only what the peer still sends is discarded
        std::string reply;      // what is still to send, once answered
        size_t sent = 0;
        double acceptedAt = 0;  // on `clock`
    };

    Options options;
    const Clock& clock;
    std::atomic<uint16_t>& port;
    std::string token;  // set before the thread sees any work
    UniqueFd listenFd;
    // Held open for the moment the process runs out of descriptors: closing
    // it lets one waiting connection be accepted and closed at once, instead
    // of leaving the whole backlog hanging.
    UniqueFd reserveFd;
    uint64_t nextId = 1;
    std::map<uint64_t, Connection> connections;  // by id, so in accept order
    std::deque<std::pair<double, uint64_t>> cutOffs;  // in accept order, so in deadline order
    bool sweepArmed = false;
    bool waitingForRoom = false;  // every place taken by a request under way: newcomers wait in the listen queue
    bool chanceArmed = false;     // a newcomer's head chance ends while newcomers wait
    std::unique_ptr<PollThread> loop;  // last: its thread stops before the rest goes

    Server(Options o, std::atomic<uint16_t>& p)
        : options(std::move(o)), clock(options.clock ? *options.clock : Clock::system()), port(p),
          loop(std::make_unique<PollThread>("Quavel.api", clock)) {
        reserveFd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }

    ~Server() {
        loop.reset();  // stopped already by ~LocalAPI; the descriptors close after it
    }

    void log(const std::string& line) const { options.log ? options.log(line) : systemLog(line); }

    // --- listening

    void listen(uint16_t candidate, int attempts) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) return retry(candidate, attempts);
        // Address reuse only: a second listener on the same port must fail, so
        // the next port is tried and nobody shares ours.
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(candidate);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
            const int err = errno;
            fd.reset();
            log(Loc::translate("Quavel API: puerto %@ no disponible (%@)", {std::to_string(candidate), std::strerror(err)}));
            return retry(candidate, attempts);
        }
        listenFd = std::move(fd);
        loop->watch(listenFd.get(), POLLIN, [this](short) { accept(); });
        std::string error;
        if (!LocalAPI::writeInfo(options.infoPath, candidate, token, &error))
            log(Loc::translate("Quavel API: no publico el puerto ni la clave (%@)", {error}));
        log(Loc::translate("Quavel API escuchando en 127.0.0.1:%@", {std::to_string(candidate)}));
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
        // A bounded batch, so that connections already open are read between
        // two batches of a flood of new ones.
        for (int n = 0; n < kAcceptBatch; ++n) {
            const bool full = connections.size() >= options.maxConnections;
            const std::optional<uint64_t> spare = full ? spareConnection() : std::nullopt;
            // Every place is taken by a client with the token whose request is
            // under way: the next one waits in the listen queue for the first
            // place to free, rather than being closed unheard.
            if (full && !spare) return waitForRoom();
            UniqueFd fd(::accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) {
                if (errno == EMFILE || errno == ENFILE) return refuseWithoutDescriptors();
                return;
            }
            if (spare) close(*spare);
            const uint64_t id = nextId++;
            Connection c;
            const int raw = fd.get();
            c.fd = std::move(fd);
            c.intake = HTTPIntake({options.maxHeader, options.maxBuffer});
            c.acceptedAt = clock.monotonic();
            connections.emplace(id, std::move(c));
            loop->watch(raw, POLLIN, [this, id](short) { receive(id); });
            cutOffs.emplace_back(c.acceptedAt + options.cutOff, id);
            armSweep();
        }
    }

    // Out of descriptors: the reserve makes room to take one waiting
    // connection and close it; then it is taken back. Without the reserve,
    // stop taking connections for a moment instead of spinning.
    void refuseWithoutDescriptors() {
        if (reserveFd) {
            reserveFd.reset();
            const bool took = UniqueFd(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC)).valid();
            reserveFd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (took) return;
        }
        loop->unwatch(listenFd.get());
        loop->after(0.1, [this] {
            if (!reserveFd) reserveFd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            loop->watch(listenFd.get(), POLLIN, [this](short) { accept(); });
        });
    }

    // Whether a connection that has not shown the token had its chance to:
    // refused, or bytes of its head came, or its chance is over. One taken
    // in the same batch as a newcomer, its head not read yet, has not.
    bool hadItsChance(const Connection& c, double now) const {
        return c.answered || !c.reply.empty() || c.intake.held() > 0 || now >= c.acceptedAt + kHeadChance;
    }

    // The connection that gives its place to a newcomer: the oldest that has
    // not shown the token though it had its chance (still reading its head,
    // or refused and not yet gone), else the oldest already answered; none
    // while every one held is a request with the token under way or a
    // newcomer whose head may still come.
    std::optional<uint64_t> spareConnection() const {
        const double now = clock.monotonic();
        for (const auto& [id, c] : connections)
            if (!c.admitted && hadItsChance(c, now)) return id;
        for (const auto& [id, c] : connections)
            if (c.answered) return id;
        return std::nullopt;
    }

    void waitForRoom() {
        waitingForRoom = true;
        loop->unwatch(listenFd.get());
        // A newcomer whose head has not come gives up its place once its chance is over.
        if (chanceArmed) return;
        const double now = clock.monotonic();
        std::optional<double> next;
        for (const auto& [id, c] : connections)
            if (!c.admitted && !hadItsChance(c, now)) next = std::min(next.value_or(c.acceptedAt), c.acceptedAt);
        if (!next) return;
        chanceArmed = true;
        loop->after(*next + kHeadChance - now, [this] {
            chanceArmed = false;
            roomMade();
        });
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
        loop->unwatch(it->second.fd.get());
        connections.erase(it);
        roomMade();
    }

    // A place freed, or one that can be given up: a newcomer waiting is taken.
    void roomMade() {
        if (!waitingForRoom) return;
        waitingForRoom = false;
        loop->watch(listenFd.get(), POLLIN, [this](short) { accept(); });
    }

    void receive(uint64_t id) {
        Connection& c = connections.at(id);
        using Received = HTTPIntake::Received;
        const HTTPIntake::Step step = c.intake.receive(c.fd.get());
        if (step.received == Received::Again) return;
        if (step.received == Received::Closed) return close(id);
        // A malformed or oversized request is answered, never merely dropped;
        // a head that could be read shows its token first.
        if (step.received == Received::Refused) {
            if (c.intake.headRead() && !admit(id, c)) return;
            const int status = c.intake.refusal();
            return send(id, status, {{"error", Loc::translate(HTTPIntake::refusalText(status))}});
        }
        if (step.headArrived && !admit(id, c)) return;
        // Bytes of a head without the token yet: its place can go to a newcomer waiting.
        if (!c.admitted) roomMade();
        if (step.received != Received::Complete) return;
        loop->unwatch(c.fd.get());
        handle(id, c.intake.take());
    }

    // The token and the framing are checked as soon as the header block is
    // complete, before any body is read: a client without the token can make
    // the server hold no more than a header block. False once answered.
    bool admit(uint64_t id, Connection& c) {
        const HTTPRequest& head = c.intake.head();
        const auto auth = head.headers.find("authorization");
        if (auth == head.headers.end() || !Crypto::equalConstantTime(auth->second, "Bearer " + token)) {
            send(id, 401, {{"error", Loc::translate("Token no válido")}});
            return false;
        }
        // A chunked body cannot be read here; taking it as empty would run
        // the route on its defaults.
        if (head.headers.count("transfer-encoding")) {
            send(id, 400, {{"error", Loc::translate("Transfer-Encoding no admitido; envía Content-Length")}});
            return false;
        }
        c.admitted = true;
        return true;
    }

    void handle(uint64_t id, HTTPRequest request) {
        Json body = Json::object();
        if (!request.body.empty()) {
            auto parsed = parseJson(request.body);
            if (!parsed || !parsed->is_object()) return send(id, 400, {{"error", Loc::translate("El cuerpo no es JSON válido")}});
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
        Connection& c = it->second;
        c.intake = HTTPIntake();
        c.reply = JsonReply::build(code, body);
        c.sent = 0;
        flush(id);
    }

    void flush(uint64_t id) {
        Connection& c = connections.at(id);
        while (c.sent < c.reply.size()) {
            const ssize_t n = ::send(c.fd.get(), c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                loop->watch(c.fd.get(), POLLOUT, [this, id](short) { flush(id); });
                return;
            }
            if (n < 0) return close(id);
            c.sent += size_t(n);
        }
        // The reply is the whole conversation. Closing at once with unread
        // bytes from the peer would reset the connection and could destroy
        // the reply in flight, so end our side and discard until the peer closes.
        ::shutdown(c.fd.get(), SHUT_WR);
        c.reply = std::string();
        c.answered = true;
        roomMade();
        loop->watch(c.fd.get(), POLLIN, [this, id](short) { discard(id); });
    }

    void discard(uint64_t id) {
        char chunk[4096];
        const ssize_t n = ::recv(connections.at(id).fd.get(), chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) close(id);
    }

    Load load() const {
        Load out;
        out.connections = connections.size();
        for (const auto& [id, c] : connections) out.bytes += c.intake.held() + c.reply.size();
        return out;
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

LocalAPI::Load LocalAPI::load() const {
    // Shared: set_value may still be running on the server's thread when get() returns here.
    auto promise = std::make_shared<std::promise<Load>>();
    auto future = promise->get_future();
    server_->loop->post([server = server_.get(), promise] { promise->set_value(server->load()); });
    return future.get();
}

LocalAPI::~LocalAPI() {
    // Stop the thread here, so that the server is never released on it.
    stop();
}

void LocalAPI::stop() { server_->loop->stop(); }

void LocalAPI::start(Player* player, Library* library) {
    APIContext::shared().set(player, library);
    if (started_) return;
    started_ = true;
    try {
        token_ = loadOrCreateToken(server_->options.infoPath);
    } catch (const std::exception& e) {
        server_->log(Loc::translate("Quavel API: sin clave segura, la API queda apagada (%@)", {e.what()}));
        return;
    }
    server_->token = token_;
    server_->loop->post([weak = std::weak_ptr<Server>(server_)] {
        if (auto server = weak.lock()) server->listen(server->options.firstPort, server->options.attempts);
    });
}

}  // namespace quavel
