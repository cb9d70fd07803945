/*
 * Checks NetworkDevice as a value: the texts derived from its kind, equality with its matching
 * hash, and the order made by sortForDisplay. Two builders each return a filled-in device, one
 * UPnP and one Cast, and the tests then edit a copy or vary just the name and id. Names are
 * compared by canonical Unicode form, so composed and decomposed accents count as the same text in
 * equality, hashing and sorting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "Records/NetworkDevice.h"

namespace quavel {
namespace {

// Sets both service URLs, because the equality cases below remove one and alter the other.
NetworkDevice upnp(std::string name, std::string id = "uuid:1") {
    NetworkDevice d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.host = "192.168.1.40";
    d.port = 80;
    d.kind = NetworkDevice::UPnP{"http://192.168.1.40/AVTransport/control", "http://192.168.1.40/RC/control"};
    return d;
}

NetworkDevice cast(std::string name, std::string id = "Chromecast-1") {
    NetworkDevice d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.model = "Chromecast";
    d.host = "192.168.1.41";
    d.port = 8009;
    d.kind = NetworkDevice::Cast{};
    d.iconURL = "http://192.168.1.41:8008/setup/icon.png";
    return d;
}

TEST(NetworkDevice, DerivedTexts) {
    EXPECT_EQ(upnp("Sala").outputUID(), "net:uuid:1");
    EXPECT_EQ(upnp("Sala").transportName(), "UPnP/DLNA");
    EXPECT_EQ(cast("Sala").transportName(), "Chromecast");
    EXPECT_TRUE(cast("Sala").isCast());
    ASSERT_TRUE(upnp("Sala").upnp());
    EXPECT_EQ(cast("Sala").upnp(), nullptr);
}

TEST(NetworkDevice, EqualOnlyWhenEveryFieldIs) {
    struct Case {
        const char* name;
        std::function<void(NetworkDevice&)> edit;
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](NetworkDevice&) {}, true},
        {"decomposed accent in the name", [](NetworkDevice& d) { d.name = "Sale\u0301n"; }, true},
        {"other name", [](NetworkDevice& d) { d.name = "Salon"; }, false},
        {"other port", [](NetworkDevice& d) { d.port = 8080; }, false},
        {"other host", [](NetworkDevice& d) { d.host = "192.168.1.42"; }, false},
        {"no rendering URL", [](NetworkDevice& d) { std::get<NetworkDevice::UPnP>(d.kind).rendering.reset(); }, false},
        {"other transport URL",
         [](NetworkDevice& d) { std::get<NetworkDevice::UPnP>(d.kind).avTransport += "2"; }, false},
        {"cast instead", [](NetworkDevice& d) { d.kind = NetworkDevice::Cast{}; }, false},
        {"an icon", [](NetworkDevice& d) { d.iconURL = "http://192.168.1.40/icon.png"; }, false},
        {"other zone", [](NetworkDevice& d) { d.hostZone = "eth1"; }, false},
    };
    NetworkDevice base = upnp("Sal\u00E9n");
    std::hash<NetworkDevice> hash;
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so edits do not add up. Two of them call std::get for the
        // UPnP kind, which would throw if base were a Cast device.
        NetworkDevice other = base;
        c.edit(other);
        EXPECT_EQ(base == other, c.equal) << c.name;
        // The hash is checked for equal devices only, since unequal ones may share a hash by
        // chance.
        if (c.equal) {
            EXPECT_EQ(hash(base), hash(other)) << c.name;
        }
    }
    // The two names differ only in how the accent is encoded; the set drops the second only if
    // both the hash and the comparison treat them alike.
    std::unordered_set<NetworkDevice> set{base, upnp("Sale\u0301n")};
    EXPECT_EQ(set.size(), 1u);
}

TEST(NetworkDevice, DisplayOrderIsByNameThenTransport) {
    std::vector<NetworkDevice> list = {
        upnp("sala", "u1"),   upnp("Zeta", "u2"),      upnp("Cocina", "u3"),
        cast("Cocina", "c1"), upnp("\u00C9mile", "u4"), cast("E\u0301mile", "c2"),
        upnp("Cocina", "u5"),
    };
    sortForDisplay(list);
    // Ids are compared because names repeat: three devices are called Cocina, and names alone
    // could not tell which came first.
    std::vector<std::string> ids;
    for (const auto& d : list) ids.push_back(d.id);
    // "Z" before "a" (scalar order, case-sensitive); "É" after ASCII; a
    // Chromecast before a UPnP renderer of the same name, composed or not; equal
    // name and kind keep their order.
    EXPECT_EQ(ids, (std::vector<std::string>{"c1", "u3", "u5", "u2", "u1", "c2", "u4"}));
}

}  // namespace
}  // namespace quavel
