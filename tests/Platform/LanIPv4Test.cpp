/*
 * Checks which addresses lanIPv4 picks from a made-up interface list, so the result does not
 * depend on the machine's own network.
 */
#include <gtest/gtest.h>

#include "Platform/LanIPv4.h"

namespace quavel {
namespace {

TEST(LanIPv4, UpPhysicalInterfacesInIndexOrder) {
    const std::vector<InterfaceAddress> interfaces{
        {"wlp2s0", 3, "192.168.1.7", true, false},
        {"lo", 1, "127.0.0.1", true, true},
        {"docker0", 4, "172.17.0.1", true, false},
        {"virbr0", 5, "192.168.122.1", true, false},
        {"veth12ab", 6, "10.200.0.1", true, false},
        {"br-9f3c", 7, "172.18.0.1", true, false},
        {"eth0", 2, "169.254.10.20", true, false},  // link-local
        {"eth0", 2, "10.0.0.5", true, false},
        {"enp3s0", 8, "10.1.0.9", false, false},    // down
        {"eth1", 9, "10.0.0.5", true, false},       // the same address twice
    };
    // Only eth0 (index 2), wlp2s0 (3) and eth1 (9) pass the filters. Sorted by index, eth0 comes
    // first although it is listed later, and eth1 adds nothing because it repeats 10.0.0.5.
    EXPECT_EQ(lanIPv4(interfaces), (std::vector<std::string>{"10.0.0.5", "192.168.1.7"}));
    EXPECT_TRUE(lanIPv4(std::vector<InterfaceAddress>{{"lo", 1, "127.0.0.1", true, true}}).empty());
}

}  // namespace
}  // namespace quavel
