#pragma once
// Sockets of the peers that stand for devices on a test's own network: their
// addresses, and a listener that hears the SSDP searches sent there.

#include <netinet/in.h>

#include <string>

#include "Platform/UniqueFd.h"

namespace quavel::test {

// The IPv4 socket address of `ip` (dotted text) and `port`.
sockaddr_in ipv4Address(const std::string& ip, int port);

// A UDP socket on the SSDP port that joined the SSDP group on the interface
// whose address is `interfaceAddress`: it hears every search sent on that
// network. Not valid, with a test failure, when it could not be made.
UniqueFd ssdpListener(const std::string& interfaceAddress);

}  // namespace quavel::test
