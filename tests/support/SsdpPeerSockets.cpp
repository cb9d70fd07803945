/*
 * Gives tests a UDP socket that hears SSDP multicast on one chosen interface, and the IPv4 address
 * structure such sockets need. A failure to set up the listener is recorded in the running test
 * and an empty descriptor returned, so callers check it before use.
 */
#include "support/SsdpPeerSockets.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Network/SSDP.h"

namespace quavel::test {

sockaddr_in ipv4Address(const std::string& ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

UniqueFd ssdpListener(const std::string& interfaceAddress) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Set before bind, so that other sockets with the same option can share the SSDP port.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The wildcard address lets the socket take datagrams sent to the group as well as those sent
    // directly to the host.
    const sockaddr_in ssdp = ipv4Address("0.0.0.0", SSDP::kPort);
    ip_mreq group{};
    ::inet_pton(AF_INET, std::string(SSDP::kGroup).c_str(), &group.imr_multiaddr);
    ::inet_pton(AF_INET, interfaceAddress.c_str(), &group.imr_interface);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&ssdp), sizeof ssdp) != 0 ||
        ::setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
        ADD_FAILURE() << "no SSDP listener on " << interfaceAddress << ": " << std::strerror(errno);
        return {};
    }
    return fd;
}

}  // namespace quavel::test
