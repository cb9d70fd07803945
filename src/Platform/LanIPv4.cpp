/*
 * Chooses the IPv4 addresses under which other machines can reach this one. The overload without
 * arguments turns the kernel's list into InterfaceAddress records and hands them to the other
 * overload, which filters, orders and removes repeats without any system call.
 */
#include "Platform/LanIPv4.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quavel {
namespace {

// Bridges and container links carry addresses no other machine can reach.
bool isVirtual(std::string_view name) {
    // The dash in "br-" matters: "br-1a2b" is dropped, while a bridge named "br0" is kept.
    static constexpr std::array<std::string_view, 4> prefixes{"docker", "virbr", "veth", "br-"};
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
}

}  // namespace

std::vector<std::string> lanIPv4(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<InterfaceAddress> usable;
    for (const InterfaceAddress& i : interfaces) {
        if (!i.up || i.loopback || isVirtual(i.name)) continue;
        if (i.address.empty() || i.address.starts_with("169.254.") || i.address.starts_with("127.")) continue;
        usable.push_back(i);
    }
    // Stability keeps several addresses of one interface in their given order: indexes 3, 2, 2
    // come out as the two of interface 2, unchanged in order, then 3.
    std::stable_sort(usable.begin(), usable.end(),
                     [](const InterfaceAddress& a, const InterfaceAddress& b) { return a.index < b.index; });
    std::vector<std::string> out;
    for (const InterfaceAddress& i : usable)
        if (std::find(out.begin(), out.end(), i.address) == out.end()) out.push_back(i.address);
    return out;
}

std::vector<std::string> lanIPv4() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::vector<InterfaceAddress> interfaces;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, and the cast below holds only for
        // AF_INET entries.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        // Name and text are copied into strings here, so the records outlive the kernel list freed
        // below.
        interfaces.push_back(InterfaceAddress{a->ifa_name, ::if_nametoindex(a->ifa_name), text,
                                              (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(list);
    return lanIPv4(interfaces);
}

}  // namespace quavel
