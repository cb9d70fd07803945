/*
 * Opens a listening socket and never accepts from it, so a client can connect but gets no reply.
 * The socket stays open for the object's life, and url() gives the address a client is to use.
 */
#include "support/SilentPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quavel::test {

SilentPeer::SilentPeer(const std::string& address) : address_(address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind takes a free one, which getsockname reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1024) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("SilentPeer: cannot listen on " + address);
    }
    port_ = ntohs(a.sin_port);
}

SilentPeer::~SilentPeer() { ::close(fd_); }

std::string SilentPeer::url(const std::string& path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
}

}  // namespace quavel::test
