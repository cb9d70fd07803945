/*
 * Runs a non-blocking HTTP server on one poll thread. accept() hands each socket to admit(),
 * ready() then drives it through receive() and a handler to send(), and flush() writes the reply
 * and ends or drains the connection. Sockets, connections and the device store belong to that
 * thread: the public methods post work to it, and onMain() carries results back to the main
 * thread. A connection can vanish during many calls, so later work carries its id and looks it up
 * again.
 */
#include "Remote/RemoteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>

#include "Platform/Clock.h"
#include "Platform/DnsSdService.h"
#include "Platform/LanIPv4.h"
#include "Platform/MainLoop.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteHelpers.h"
#include "Remote/RemoteKeys.h"
#include "Remote/RemoteReply.h"
#include "Remote/TlsIdentity.h"

namespace quavel {
namespace {

// Size of the stack buffer for bytes that are thrown away after a reply; requests are read by
// HTTPIntake instead.
constexpr size_t kReadSize = 65536;
constexpr int kAcceptBatch = 16;

// The buffer starts zeroed and its last byte is never offered to gethostname, so a name cut short
// is still terminated. A failure or an empty name gives the fallback.
std::string computerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
    return "Quavel";
}

}  // namespace

// --- the core

RemoteServer::Core::Core(Options o, RemoteState* s)
    : options(std::move(o)), clock(options.clock ? *options.clock : Clock::system()), state(s),
      shownName(computerName()), admission({options.maxConnections, options.maxPerGroup}), loop(std::make_unique<PollThread>("Quavel.remote", clock)) {}

// The loop goes first, so that no callback can run while the descriptors and maps it uses are
// being torn down.
RemoteServer::Core::~Core() {
    loop.reset();  // stopped already by ~RemoteServer
    advertisement.reset();
    for (auto& [outer, link] : tlsLinks) {
        ::close(outer);
        ::close(link.inner);
    }
    if (tlsListenFd >= 0) ::close(tlsListenFd);
    for (auto& [id, c] : connections) ::close(c.fd);
    if (listenFd >= 0) ::close(listenFd);
}

// A log function in the options replaces both outputs below. The "%s" format keeps a percent sign
// in the line from being read as a directive.
void RemoteServer::Core::log(const std::string& line) const {
    if (options.log) return options.log(line);
    syslog(LOG_NOTICE, "%s", line.c_str());
    if (::isatty(STDERR_FILENO)) fprintf(stderr, "%s\n", line.c_str());
}

// The closure holds the core weakly: work that arrives after the core is gone is dropped, and the
// lock keeps the core alive while fn runs.
void RemoteServer::Core::onMain(std::function<void(Core&)> fn) {
    MainLoop::post([weak = weak(), fn = std::move(fn)] {
        if (auto core = weak.lock()) fn(*core);
    });
}

void RemoteServer::Core::onLoop(std::function<void(Core&)> fn) {
    loop->post([weak = weak(), fn = std::move(fn)] {
        if (auto core = weak.lock()) fn(*core);
    });
}

// The choice is saved before it is acted on, so it stays stored even when no port can be opened.
// Switching on twice keeps the listener that already runs.
void RemoteServer::Core::setEnabled(bool on) {
    store.enabled = on;
    saveStore();
    if (!on) return stop();
    if (listenFd < 0) listen(options.firstPort, options.attempts);
}

// Returns a listening descriptor owned by the caller, or -1 with nothing left open.
int RemoteServer::Core::openListener(uint16_t candidate) const {
    const bool v6 = options.bindAddress.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // SO_REUSEADDR must be set before bind: without it, connections of an earlier run still in
    // TIME_WAIT would make the port look taken.
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bool bound;
    // With V6ONLY off, a socket bound to "::" takes IPv4 peers too, which then appear as mapped
    // addresses such as ::ffff:192.168.1.5.
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(candidate);
        bound = inet_pton(AF_INET6, options.bindAddress.c_str(), &a.sin6_addr) == 1 &&
                ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(candidate);
        bound = inet_pton(AF_INET, options.bindAddress.c_str(), &a.sin_addr) == 1 &&
                ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // A port can also be lost at listen() after a successful bind, so both failures lead to the
    // next candidate.
    if (bound && ::listen(fd, SOMAXCONN) == 0) return fd;
    ::close(fd);
    return -1;
}

// Tries candidate and the ports after it, one per attempt. If all fail, listenFd stays -1 and the
// published port stays 0.
void RemoteServer::Core::listen(uint16_t candidate, int attempts) {
    if (attempts < 1) return;
    const int fd = openListener(candidate);
    if (fd < 0) {
        // From 47850 with 10 attempts, the last try is 47859 with attempts at 1. The upper check
        // keeps 65535 + 1 from wrapping to port 0.
        if (attempts >= 2 && candidate < UINT16_MAX) listen(uint16_t(candidate + 1), attempts - 1);
        return;
    }
    listenFd = fd;
    loop->watch(fd, POLLIN, [this](short) { accept(); });
    log("Quavel Remote escuchando en el puerto " + std::to_string(candidate));
    // Assigned afresh on each start, so switching off and on does not pile up the extra hosts.
    ownNames = RemoteHelpers::ownNames();
    for (const std::string& extra : options.extraHosts) ownNames.push_back(extra);
    std::optional<std::string> host = DnsSdService::hostNameFqdn();
    // Advertised with the port really obtained, which may be later than the first one asked for.
    if (options.advertise) {
        const std::string name = options.serviceName.empty() ? computerName() : options.serviceName;
        advertisement = std::make_unique<DnsSdService>(name, "_quavel._tcp", candidate);
    }
    // Set only once the listener stands, because running() on other threads reads this value.
    port.store(candidate);
    onMain([candidate, host = std::move(host), ips = lanIPv4()](Core& c) mutable {
        c.state->setPort(candidate);
        c.state->setAddresses(std::move(host), std::move(ips));
    });
    startTicker();
    if (InternetHooks* hooks = internet.load()) hooks->serverReady();
}

// Closes the listeners and the event streams. A plain connection in the middle of a request is not
// closed here: it ends with its reply or at its cut-off.
void RemoteServer::Core::stop() {
    if (listenFd >= 0) {
        // Unwatched before it is closed, since the system may give the same descriptor number to
        // the next socket opened.
        loop->unwatch(listenFd);
        ::close(listenFd);
        listenFd = -1;
    }
    // Outside access needs this listener: its own closes at once too, not
    // when the internet thread gets to it.
    stopTLS();
    if (InternetHooks* hooks = internet.load()) hooks->serverStopped();
    advertisement.reset();
    closeStreams([](const Connection&) { return true; });
    tickerGeneration = 0;
    port.store(0);
    onMain([](Core& c) { c.state->setPort(0); });
}

void RemoteServer::Core::accept() {
    // A bounded batch, so that open connections are read between two batches of a flood.
    for (int n = 0; n < kAcceptBatch; ++n) {
        // The flags are asked for here because Linux does not pass O_NONBLOCK on from the
        // listener; a blocking socket could stall every connection on this thread.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Usually EAGAIN, an empty queue. Peers left over after a full batch keep the listener
        // readable for the next round.
        if (fd < 0) return;
        std::string peer = RemoteHelpers::peerAddress(fd);
        if (options.peerAddress) peer = options.peerAddress(peer);
        if (!RemoteHelpers::isPrivate(peer)) {
            ::close(fd);  // outside the home network: no reply at all
            continue;
        }
        admit(fd, std::move(peer), false, false);
    }
}

void RemoteServer::Core::admit(int fd, std::string peer, bool tls, bool external) {
    // No value means refusal; otherwise the list, possibly empty, names the connections that must
    // go to make room.
    const std::optional<std::vector<uint64_t>> room = admission.makeRoom(peer);
    if (!room) {
        ::close(fd);  // a server that holds no connection at all
        return;
    }
    for (const uint64_t victim : *room) close(victim);
    // Ids are never reused, unlike descriptors, so a late callback cannot reach a newer connection
    // by mistake.
    const uint64_t id = nextId++;
    Connection c;
    c.fd = fd;
    c.peer = std::move(peer);
    c.tls = tls;
    c.external = external;
    c.intake = HTTPIntake({options.maxHead, options.maxRequest});
    // Must come before the emplace, which moves c and its peer string away.
    admission.add(id, c.peer);
    connections.emplace(id, std::move(c));
    watch(id);
    // Every entry gets the same delay, so the queue is in deadline order and armSweep() need only
    // look at its front: with a cutOff of 30, arrivals at 100 and 101 give 130 and 131.
    cutOffs.emplace_back(clock.monotonic() + options.cutOff, id);
    armSweep();
}

// The body budget a request held while it was read goes back.
void RemoteServer::Core::release(Connection& c) {
    // The min keeps the unsigned total from wrapping below zero. Zeroing the share afterwards
    // makes repeated calls harmless, as when receive(), send() and close() each release the same
    // connection.
    bodiesReserved -= std::min(bodiesReserved, c.bodyReserved);
    c.bodyReserved = 0;
}

// Keeps one timer at a time, set for the oldest deadline; the callback clears the flag before
// arming the next.
void RemoteServer::Core::armSweep() {
    if (sweepArmed || cutOffs.empty()) return;
    sweepArmed = true;
    loop->after(cutOffs.front().first - clock.monotonic(), [weak = weak()] {
        auto self = weak.lock();
        if (!self) return;
        self->sweepArmed = false;
        const double now = self->clock.monotonic();
        while (!self->cutOffs.empty() && self->cutOffs.front().first <= now) {
            const uint64_t id = self->cutOffs.front().second;
            self->cutOffs.pop_front();
            // Streams live as long as their phone, downloads as long as they move.
            const auto c = self->connections.find(id);
            // The entry is already popped, so a stream or download spared here is not checked by
            // this sweep again. An id closed earlier is ignored by close().
            if (!self->sse.count(id) && !(c != self->connections.end() && c->second.file)) self->close(id);
        }
        self->armSweep();
    });
}

// Harmless for an unknown id. Any reference to the connection is dead afterwards, so callers
// return at once or look the id up again.
void RemoteServer::Core::close(uint64_t id) {
    const auto it = connections.find(id);
    if (it == connections.end()) return;
    loop->unwatch(it->second.fd);
    ::close(it->second.fd);
    // Both need the entry, so they run before the erase.
    endFile(it->second);
    release(it->second);
    connections.erase(it);
    admission.remove(id);
    sse.erase(id);
}

// One watch per descriptor, asking for what the connection waits for now.
void RemoteServer::Core::watch(uint64_t id) {
    Connection& c = connections.at(id);
    short events = 0;
    if (c.out.size() > c.sent) events |= POLLOUT;
    // Input matters while the request is read, while a sent reply waits for the peer's end, and on
    // a stream. While a handler works none of these holds, so the descriptor is unwatched until
    // send().
    if (c.reading || (c.answered && c.out.size() <= c.sent) || (c.stream && !c.readsClosed)) events |= POLLIN;
    if (!events) return loop->unwatch(c.fd);
    loop->watch(c.fd, events, [this, id](short revents) { ready(id, revents); });
}

void RemoteServer::Core::ready(uint64_t id, short revents) {
    if (!connections.count(id)) return;
    if (revents & POLLOUT) {
        flush(id);
        // flush() may have closed the connection.
        if (!connections.count(id)) return;
    }
    // poll reports POLLHUP and POLLERR unasked; the read in receive() then meets the end or the
    // error and closes.
    if (revents & (POLLIN | POLLHUP | POLLERR)) receive(id);
}

void RemoteServer::Core::receive(uint64_t id) {
    Connection& c = connections.at(id);
    char chunk[kReadSize];
    if (!c.reading) {
        // After the reply, or on a stream: anything the peer sends is dropped; its end closes.
        const ssize_t n = ::recv(c.fd, chunk, c.stream ? 1024 : sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return close(id);
        if (c.stream) {
            c.readsClosed = true;
            watch(id);
        }
        return;
    }
    using Received = HTTPIntake::Received;
    const HTTPIntake::Step step = c.intake.receive(c.fd);
    if (step.received == Received::Again) return;
    if (step.received == Received::Closed) return close(id);
    // A malformed or oversized request is answered, except from the internet,
    // where only a paired device gets any answer at all.
    if (step.received == Received::Refused) {
        if (c.external && !(c.intake.headRead() && device(c.intake.head()))) return close(id);
        const int status = c.intake.refusal();
        return send(id, RemoteReply::error(status, HTTPIntake::refusalText(status)));
    }
    // One read can bring both the headers and the end of the request, so the headers are checked
    // before completion is considered.
    if (step.headArrived && !checkHead(id)) return;
    if (step.received != Received::Complete) return;
    // The connection stops reading before the handler starts, so further bytes are not taken for a
    // second request. handle() comes last because it may reply and close, which would invalidate
    // c.
    c.reading = false;
    release(c);
    admission.set(id, ConnectionAdmission::Stage::Answering);
    watch(id);
    handle(id, c.intake.take());
}

void RemoteServer::Core::send(uint64_t id, std::string bytes) {
    const auto it = connections.find(id);
    if (it == connections.end()) return;  // cut off meanwhile
    Connection& c = it->second;
    c.reading = false;
    c.answered = true;
    // A fresh intake drops whatever was read of the request, for instance when it is refused
    // early.
    c.intake = HTTPIntake();
    release(c);
    admission.set(id, ConnectionAdmission::Stage::Answering);
    c.out = std::move(bytes);
    c.sent = 0;
    flush(id);
}

// Writes until the socket is full, then lets watch() ask for POLLOUT, and ready() resumes here
// from c.sent. If 65,536 of 100,000 bytes are taken, the next call sends the remaining 34,464.
void RemoteServer::Core::flush(uint64_t id) {
    Connection& c = connections.at(id);
    for (;;) {
        while (c.sent < c.out.size()) {
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
            // would end the program.
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return watch(id);
            if (n < 0) return close(id);
            c.sent += size_t(n);
        }
        // A download reads its next chunk only now that the last one has gone.
        if (!c.file) break;
        if (!nextChunk(id)) {
            if (!connections.count(id)) return;  // failed and closed
            break;                                // all sent
        }
    }
    c.out.clear();
    c.sent = 0;
    if (c.answered) {
        // The reply is the whole conversation. Closing at once with unread
        // bytes from the peer would reset the connection and could destroy
        // the reply in flight: end our side, then drain until the peer closes.
        ::shutdown(c.fd, SHUT_WR);
        // An unpaired peer holds no place for that: what it sent is dropped
        // and the connection closed now (bytes it sends later may reset it).
        if (!c.device) {
            // At most 16 reads of 65,536 bytes, 1 MiB in all, so a peer that keeps sending cannot
            // hold the thread.
            char chunk[kReadSize];
            for (int n = 0; n < 16 && ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++n) {}
            return close(id);
        }
        admission.set(id, ConnectionAdmission::Stage::Spent);
    }
    watch(id);
}

// The devices are published even when the file cannot be written, because the store in memory is
// the one in force.
void RemoteServer::Core::saveStore() {
    const RemoteStore copy = store;
    const std::string path = options.storePath.empty() ? RemoteStore::defaultPath() : options.storePath;
    if (!copy.save(path)) log("Quavel Remote: no se pudo guardar " + path);
    onMain([devices = copy.byLastSeen()](Core& c) mutable { c.state->setDevices(std::move(devices)); });
}

// --- the server

RemoteServer& RemoteServer::shared() {
    // Never deleted, so no destructor runs for it at exit; stop() is what ends its thread.
    static RemoteServer* server = [] {
        Options o;
        o.codeFile = RemoteKeys::pairingCodeFile.read(Settings::shared());
        o.advertise = o.codeFile.empty();
        return new RemoteServer(std::move(o));
    }();
    return *server;
}

// The core keeps a plain pointer to the state, so state_ must be declared before core_: it is then
// built first and destroyed last.
RemoteServer::RemoteServer(Options options)
    : state_(std::make_unique<RemoteState>((options.clock ? *options.clock : Clock::system()).now())),
      core_(std::make_shared<Core>(std::move(options), state_.get())) {}

RemoteServer::~RemoteServer() {
    // Stop the thread here, so that the core is never released on it.
    core_->loop->stop();
}

void RemoteServer::stop() { core_->loop->stop(); }

uint16_t RemoteServer::port() const { return core_->port.load(); }

// Waits for the file to be loaded, since the devices and the decision to switch on both depend on
// it.
void RemoteServer::bootstrap() {
    // Shared: set_value may still be running on the server's thread when get() returns here.
    auto loaded = std::make_shared<std::promise<RemoteStore>>();
    core_->loop->post([core = core_.get(), loaded] {
        const std::string path = core->options.storePath.empty() ? RemoteStore::defaultPath() : core->options.storePath;
        core->store = RemoteStore::load(path);
        loaded->set_value(core->store);
    });
    const RemoteStore store = loaded->get_future().get();
    state_->setDevices(store.byLastSeen());
    rotateCode();
    InternetHooks* hooks = core_->internet.load();
    if (hooks) hooks->loadIntoState();
    // Access from outside needs the server: switched on there, it turns the server on too.
    if (store.enabled || (hooks && hooks->storedOn())) setEnabled(true);
}

// The interface sees the switch move at once; the port follows when the listener is open.
void RemoteServer::setEnabled(bool on) {
    state_->setEnabled(on);
    core_->onLoop([on](Core& c) { c.setEnabled(on); });
}

void RemoteServer::rotateCode() {
    core_->onLoop([](Core& c) { c.rotateCode(); });
}

void RemoteServer::forget(const std::string& id) {
    core_->onLoop([id](Core& c) {
        std::erase_if(c.store.devices, [&](const RemoteDevice& d) { return d.id == id; });
        c.saveStore();
        c.admission.forget(id);
        c.closeStreams([](const Core::Connection&) { return true; });
    });
}

// The pointer is not owned, so the hooks must outlive their use by the server's thread.
void RemoteServer::attachInternet(InternetHooks* hooks) { core_->internet.store(hooks); }

// Covers both cases: a listener already open is reported by the second task, one still to be
// opened by listen() itself.
void RemoteServer::ensureRunningForInternet() {
    MainLoop::post([weak = std::weak_ptr<Core>(core_), this] {
        if (weak.lock() && !state_->enabled()) setEnabled(true);
    });
    core_->onLoop([](Core& c) {
        InternetHooks* hooks = c.internet.load();
        if (c.listenFd >= 0 && hooks) hooks->serverReady();
    });
}

void RemoteServer::startTLS(const TlsIdentity& identity, uint16_t port, int attempts) {
    core_->onLoop([identity, port, attempts](Core& c) { c.startTLS(identity, port, attempts); });
}

void RemoteServer::stopTLS() {
    core_->onLoop([](Core& c) { c.stopTLS(); });
}

uint16_t RemoteServer::tlsPort() const { return core_->tlsPort.load(); }

void RemoteServer::sync() const { core_->loop->sync(); }

// Called on the server's own thread, this would wait forever for a task queued behind it.
size_t RemoteServer::streams() const {
    auto count = std::make_shared<std::promise<size_t>>();
    core_->loop->post([core = core_.get(), count] { count->set_value(core->sse.size()); });
    return count->get_future().get();
}

}  // namespace quavel
