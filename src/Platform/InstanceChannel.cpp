/*
 * Lets a second process ask the first, over a local socket, to bring up its window. On the
 * listening side accept() queues each connection in open_, read() answers its one line, and drop()
 * ends it on disconnect, on timeout or to make room. On the asking side askToShow() repeats ask(),
 * which connects with plain sockets and leaves the talking to exchange(). An orderly close without
 * an answer tells the asker that the request was declined.
 */
#include "Platform/InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/UniqueFd.h"

namespace quavel {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown";
// A request is one short line; anything longer is no request.
constexpr qint64 kLongestLine = 64;

using Clock = std::chrono::steady_clock;

// Stops at 0, because poll() takes a negative timeout as no limit; a poll with 0 still finds an
// answer already there.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

using Answer = InstanceChannel::Answer;

// Sends the request on a connected socket and reads the answer's line. A
// door closed with the request unread resets the connection: its holder quits.
Answer exchange(int fd, Clock::time_point deadline) {
    for (size_t sent = 0; sent < sizeof kShow - 1;) {
        // send() may take only part of the 5 bytes. MSG_NOSIGNAL makes a closed peer show as EPIPE
        // instead of a SIGPIPE that would end this process.
        const ssize_t n = ::send(fd, kShow + sent, sizeof kShow - 1 - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) return Answer::nobody;
        if (n <= 0) return Answer::declined;
        sent += size_t(n);
    }
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Answer::silent;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ECONNRESET) return Answer::nobody;
        if (n <= 0) return Answer::declined;
        line.append(buffer, size_t(n));
        if (const auto end = line.find('\n'); end != std::string::npos)
            return line.substr(0, end) == kShown ? Answer::shown : Answer::declined;
        if (line.size() > size_t(kLongestLine)) return Answer::declined;
    }
}

}  // namespace

InstanceChannel::InstanceChannel(const std::string& path, std::function<bool()> show, QObject* parent,
                                 double lineSeconds)
    : QObject(parent), show_(std::move(show)), lineMs_(int(lineSeconds * 1000)), server_(new QLocalServer(this)) {
    const QString name = QString::fromStdString(path);
    QLocalServer::removeServer(name);
    // Takes effect only when set before listen(), which in turn fails while an old socket file
    // still lies at the path.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    server_->listen(name);
}

InstanceChannel::~InstanceChannel() { server_->close(); }

bool InstanceChannel::listening() const { return server_->isListening(); }

QString InstanceChannel::error() const { return listening() ? QString() : server_->errorString(); }

void InstanceChannel::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A later launch sends its line at once: the connection that waited
        // longest makes room, and none waits past its time.
        if (open_.size() >= kMaxWaiting) drop(open_.front());
        open_.push_back(socket);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // The socket is the timer's context, so the timer dies with it; firing before the deferred
        // deletion, it finds the socket gone from open_ and does nothing.
        QTimer::singleShot(lineMs_, socket, [this, socket] { drop(socket); });
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    // readyRead may come with half a line: up to 64 bytes without a newline wait for the rest, 65
    // end the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestLine) socket->disconnectFromServer();
        return;
    }
    const QByteArray line = socket->readLine(kLongestLine + 1).trimmed();
    if (line == "show" && show_ && show_()) {
        socket->write(kShown);
        socket->write("\n");
    }
    // Pending bytes are still written before the socket closes, so the answer gets out; abort()
    // would discard it.
    socket->disconnectFromServer();
}

// Closes the connection at once and forgets it; once is enough.
void InstanceChannel::drop(QLocalSocket* socket) {
    const auto it = std::find(open_.begin(), open_.end(), socket);
    if (it == open_.end()) return;
    open_.erase(it);
    // Cut first, as abort() can emit disconnected and enter drop() again. Deletion is deferred
    // because drop() may be running inside one of this socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool InstanceChannel::askToShow(const std::string& path, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // One deadline spans all tries: of 2 seconds, a second try after the 50 ms pause gets at
        // most 1.95.
        const Answer answer = ask(path, std::chrono::duration<double>(deadline - Clock::now()).count());
        // Nothing listens yet, or a socket left by a process that ended: the
        // holder of the lock may still be starting.
        if (answer != Answer::nobody || Clock::now() >= deadline) return answer == Answer::shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

InstanceChannel::Answer InstanceChannel::ask(const std::string& path, double seconds) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return Answer::declined;
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Answer::declined;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return exchange(fd.get(), deadline);
    // These can pass while the other process starts: no file, no listener, a full queue, an
    // interrupted call. askToShow() tries again after them; any other error ends it.
    const bool nobody = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR;
    return nobody ? Answer::nobody : Answer::declined;
}

}  // namespace quavel
