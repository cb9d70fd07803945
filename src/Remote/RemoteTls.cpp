// The TLS listener for access from outside the home. Each accepted peer gets
// a socket pair: the routes read and write the plain end as they would a
// phone's socket, and this side moves the bytes between it and the TLS
// session, never holding more than kWindow bytes in either direction, so a
// slow reader slows the download's reads as on the plain listener.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Remote/RemoteCore.h"
#include "Remote/RemoteHelpers.h"
#include "Remote/TlsIdentity.h"

namespace quavel {
namespace {

constexpr size_t kWindow = 64 * 1024;

}  // namespace

void RemoteServer::Core::startTLS(const TlsIdentity& identity, uint16_t candidate, int attempts) {
    // Only beside the plain listener: a start that arrives after the remote was switched off opens nothing.
    if (tlsListenFd >= 0 || listenFd < 0 || attempts < 1) return;
    if (!tlsContext) {
        try {
            tlsContext.emplace(identity.certificateDer, identity.keyDer);
        } catch (const CryptoError& e) {
            log(std::string("Quavel Remote (TLS): ") + e.what());
            return;  // an identity the TLS layer cannot use: the start ends here
        }
    }
    int fd = -1;
    for (; attempts >= 1; --attempts, ++candidate) {
        fd = openListener(candidate);
        if (fd >= 0 || candidate == UINT16_MAX) break;
    }
    if (fd < 0) return;
    tlsListenFd = fd;
    tlsPort.store(candidate);
    loop->watch(fd, POLLIN, [this](short) { acceptTLS(); });
    log("Quavel Remote (TLS) escuchando en el puerto " + std::to_string(candidate));
    if (InternetHooks* hooks = internet.load()) hooks->tlsReady(candidate);
}

void RemoteServer::Core::acceptTLS() {
    for (int n = 0; n < 16; ++n) {
        const int outer = ::accept4(tlsListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (outer < 0) return;
        std::string peer = RemoteHelpers::peerAddress(outer);
        if (options.peerAddress) peer = options.peerAddress(peer);
        int pair[2];
        std::optional<TlsSession> session;
        try {
            session.emplace(tlsContext->accept(outer));
        } catch (const CryptoError& e) {
            log(std::string("Quavel Remote (TLS): ") + e.what());
        }
        if (!session || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
            ::close(outer);
            continue;
        }
        TlsLink link(std::move(*session));
        link.outer = outer;
        link.inner = pair[0];
        tlsLinks.emplace(outer, std::move(link));
        // The routes judge the peer by its own address, as on the plain listener.
        const bool external = !RemoteHelpers::isPrivate(peer);
        admit(pair[1], std::move(peer), true, external);
        pumpTLS(outer);
    }
}

// Moves what can move without waiting, then watches for what it waits for.
void RemoteServer::Core::pumpTLS(int outer) {
    auto it = tlsLinks.find(outer);
    if (it == tlsLinks.end()) return;
    TlsLink& l = it->second;
    bool wantOuterRead = false, wantOuterWrite = false, wantInnerRead = false;
    auto waits = [&](TlsSession::Wait wait) {
        if (wait == TlsSession::Wait::Read) return wantOuterRead = true;
        if (wait == TlsSession::Wait::Write) return wantOuterWrite = true;
        return false;  // the session failed or ended
    };
    for (bool moved = true; moved;) {
        moved = false;
        wantOuterRead = wantOuterWrite = wantInnerRead = false;
        if (!l.handshaken) {
            const TlsSession::Wait wait = l.session.handshake();
            if (wait == TlsSession::Wait::None) {
                l.handshaken = moved = true;
            } else if (!waits(wait)) {
                return closeTLS(outer);
            }
        }
        // Peer → routes.
        while (l.handshaken && !l.tlsEof && l.toPlain.size() < kWindow) {
            char chunk[16384];
            const auto got = l.session.read(chunk, std::min(sizeof chunk, kWindow - l.toPlain.size()));
            if (got.bytes > 0) {
                l.toPlain.append(chunk, got.bytes);
                moved = true;
                continue;
            }
            if (!waits(got.wait)) l.tlsEof = moved = true;
            break;
        }
        while (!l.toPlain.empty()) {
            const ssize_t n = ::send(l.inner, l.toPlain.data(), l.toPlain.size(), MSG_NOSIGNAL);
            if (n > 0) {
                l.toPlain.erase(0, size_t(n));
                moved = true;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            return closeTLS(outer);  // the routes closed the connection
        }
        if (l.tlsEof && l.toPlain.empty() && !l.innerShut) {
            ::shutdown(l.inner, SHUT_WR);
            l.innerShut = true;
        }
        // Routes → peer.
        while (!l.plainEof && l.toTls.size() < kWindow) {
            char chunk[16384];
            const ssize_t n = ::recv(l.inner, chunk, std::min(sizeof chunk, kWindow - l.toTls.size()), 0);
            if (n > 0) {
                l.toTls.append(chunk, size_t(n));
                moved = true;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                wantInnerRead = true;
                break;
            }
            l.plainEof = moved = true;
        }
        if (!l.handshaken && l.plainEof) return closeTLS(outer);  // cut off before the handshake ended
        while (l.handshaken && !l.toTls.empty()) {
            const auto put = l.session.write(l.toTls.data(), l.toTls.size());
            if (put.bytes > 0) {
                l.toTls.erase(0, put.bytes);
                moved = true;
                continue;
            }
            if (!waits(put.wait)) return closeTLS(outer);
            break;
        }
        if (l.plainEof && l.toTls.empty()) {
            l.session.shutdown();  // best effort: the reply is complete
            return closeTLS(outer);
        }
    }
    if (l.handshaken && !l.tlsEof && l.toPlain.size() < kWindow) wantOuterRead = true;
    const short outerEvents = short((wantOuterRead ? POLLIN : 0) | (wantOuterWrite ? POLLOUT : 0));
    const short innerEvents = short((wantInnerRead ? POLLIN : 0) | (l.toPlain.empty() ? 0 : POLLOUT));
    if (outerEvents) loop->watch(outer, outerEvents, [this, outer](short) { pumpTLS(outer); });
    else loop->unwatch(outer);
    if (innerEvents) loop->watch(l.inner, innerEvents, [this, outer](short) { pumpTLS(outer); });
    else loop->unwatch(l.inner);
}

void RemoteServer::Core::closeTLS(int outer) {
    const auto it = tlsLinks.find(outer);
    if (it == tlsLinks.end()) return;
    loop->unwatch(outer);
    loop->unwatch(it->second.inner);
    ::close(outer);
    ::close(it->second.inner);  // the connection on the other end sees its peer leave
    tlsLinks.erase(it);
}

void RemoteServer::Core::stopTLS() {
    if (tlsListenFd >= 0) {
        loop->unwatch(tlsListenFd);
        ::close(tlsListenFd);
        tlsListenFd = -1;
    }
    tlsPort.store(0);
    // Access that is switched off ends now, open streams and downloads included.
    while (!tlsLinks.empty()) closeTLS(tlsLinks.begin()->first);
    std::vector<uint64_t> ids;
    for (const auto& [id, c] : connections)
        if (c.tls) ids.push_back(id);
    for (const uint64_t id : ids) close(id);
}

}  // namespace quavel
