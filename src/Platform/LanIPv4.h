#pragma once
// This machine's addresses on the local network, as renderers and phones on
// that network reach it.

#include <string>
#include <vector>

namespace quavel {

// One IPv4 address of one network interface, as the kernel lists it.
struct InterfaceAddress {
    std::string name;     // interface name ("eth0", "wlp2s0")
    unsigned index = 0;   // interface index
    std::string address;  // dotted IPv4
    bool up = false;
    bool loopback = false;
};

// The usable LAN addresses among `interfaces`: up, not loopback, not
// link-local (169.254/16), and not on a virtual bridge or container link
// (docker*, virbr*, veth*, br-*); ordered by interface index, then as given.
// The first one is the machine's main LAN address. Pure.
std::vector<std::string> lanIPv4(const std::vector<InterfaceAddress>& interfaces);

// The same rule over the interfaces the kernel reports now (getifaddrs);
// empty when they cannot be read. Any thread.
std::vector<std::string> lanIPv4();

}  // namespace quavel
