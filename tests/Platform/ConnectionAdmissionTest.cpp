// Which connections a small server keeps: addresses grouped as a home
// network hands them out, each group's share, and what a full server takes.

#include <gtest/gtest.h>

#include "Platform/ConnectionAdmission.h"

namespace quavel {
namespace {

using Stage = ConnectionAdmission::Stage;
using Room = std::optional<std::vector<uint64_t>>;

Room taking(std::vector<uint64_t> ids) { return ids; }

TEST(ConnectionAdmission, GroupsAreIPv4AddressesAndIPv6Slash64s) {
    for (const auto& [address, group] : std::vector<std::pair<std::string, std::string>>{
             {"192.168.1.20", "192.168.1.20"},
             {"::ffff:192.168.1.20", "192.168.1.20"},
             {"fd00:59::1:7ff", "fd00:59::/64"},
             {"fd00:59:0:0:ffff:1:2:3", "fd00:59::/64"},
             {"fd00:59:0:1::1", "fd00:59:0:1::/64"},
             {"fe80::1%eth0", "fe80::/64"},
             {"not an address", "not an address"}})
        EXPECT_EQ(ConnectionAdmission::groupOf(address), group) << address;
}

TEST(ConnectionAdmission, WhatMakesRoom) {
    ConnectionAdmission a({.maxConnections = 6, .maxPerGroup = 3});
    a.add(1, "10.0.0.1");     // a phone's request, still arriving
    a.add(2, "fd00::a");      // a paired phone's stream, in the flooding /64
    a.set(2, Stage::Answering);
    a.keep(2);
    a.add(3, "fd00::b");
    a.add(4, "fd00::c");
    EXPECT_EQ(a.makeRoom("10.0.0.9"), taking({})) << "room left";
    EXPECT_EQ(a.makeRoom("fd00::d"), taking({3})) << "the /64 holds its share: its oldest unkept goes";
    a.set(3, Stage::Answering);
    EXPECT_EQ(a.makeRoom("fd00::d"), taking({4})) << "a request still arriving before one being answered";
    a.add(5, "10.0.0.2");
    a.add(6, "10.0.0.3");
    a.set(6, Stage::Spent);
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({6})) << "full: what is spent goes first, whoever holds it";
    a.remove(6);
    a.add(7, "10.0.0.3");
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({4})) << "full: the group holding the most gives up its oldest arriving";
    a.keep(3);
    a.keep(4);
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({1})) << "kept ones stay while anything else can go";
    EXPECT_EQ(a.makeRoom("fd00::e"), taking({4})) << "a group at its share, all of it kept, lets its own go";
    a.keep(1);
    a.keep(5);
    a.keep(7);
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({4})) << "everything kept: the group holding the most lets one go";
    ConnectionAdmission none({.maxConnections = 0, .maxPerGroup = 0});
    EXPECT_EQ(none.makeRoom("10.0.0.4"), std::nullopt);
}

// A paired phone's event stream and its next request, sent slowly, in a
// server full of a flood that spreads one connection over each of many groups.
TEST(ConnectionAdmission, AFloodNeverTakesAKnownPeersRequest) {
    ConnectionAdmission a({.maxConnections = 4, .maxPerGroup = 2});
    a.add(1, "10.0.0.2");
    a.set(1, Stage::Answering);
    a.keep(1);
    a.add(2, "::ffff:10.0.0.2");
    a.add(3, "10.0.1.1");
    a.add(4, "10.0.1.2");
    EXPECT_EQ(a.makeRoom("10.0.1.3"), taking({3})) << "a stream is not counted as busy; the stranger's oldest goes";
    a.remove(3);
    a.add(5, "10.0.1.1");
    a.set(4, Stage::Answering);
    a.set(5, Stage::Answering);
    EXPECT_EQ(a.makeRoom("10.0.1.3"), taking({4})) << "a stranger's, even one being answered, before a known request";
    a.keep(4);
    a.keep(5);
    EXPECT_EQ(a.makeRoom("10.0.1.3"), taking({2})) << "a known request before kept connections";

    // The phone's own /64, at its share: a stranger's of that /64 goes.
    ConnectionAdmission b({.maxConnections = 8, .maxPerGroup = 2});
    b.know("fd00:0:0:0::2%eth0");
    b.add(1, "fd00::2");
    b.add(2, "fd00::99");
    EXPECT_EQ(b.makeRoom("fd00::98"), taking({2}));

    // Only the most recently known addresses are remembered.
    ConnectionAdmission c({.maxConnections = 2, .maxPerGroup = 2, .maxKnown = 1});
    c.know("10.0.0.2");
    c.know("10.0.0.3");
    c.add(1, "10.0.0.2");
    c.add(2, "10.0.0.3");
    EXPECT_EQ(c.makeRoom("10.0.0.4"), taking({1}));
}

// However trusted a peer, one group keeps only a few places from the rest;
// what it holds past them is merely known.
TEST(ConnectionAdmission, AGroupKeepsAFewConnectionsAtMost) {
    ConnectionAdmission a({.maxConnections = 6, .maxPerGroup = 6, .maxKeptPerGroup = 2});
    for (uint64_t id = 1; id <= 5; ++id) {
        a.add(id, "10.0.0.2");
        a.set(id, Stage::Answering);
        a.keep(id);
    }
    a.add(6, "10.0.0.3");
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({6})) << "a stranger's goes first";
    a.keep(6);
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({3})) << "then the group's oldest past the two it keeps";
    a.remove(1);
    a.keep(3);
    a.add(7, "10.0.0.2");
    a.set(7, Stage::Answering);
    EXPECT_EQ(a.makeRoom("10.0.0.4"), taking({4})) << "a place given back is kept by the next of the group to ask";
}

// A device unpaired is a stranger again at the address it showed, and what
// it kept is kept no more, while an address another device showed too stays known.
TEST(ConnectionAdmission, WhatAnOwnerMadeKnownIsForgottenWithIt) {
    ConnectionAdmission a({.maxConnections = 8, .maxPerGroup = 2});
    a.add(1, "fd00::2");
    a.keep(1, "phone");
    a.set(1, Stage::Spent);
    a.know("fd00::3", "phone");
    a.know("fd00::3", "tablet");
    a.add(2, "fd00::2");
    a.add(3, "fd00::99");
    EXPECT_EQ(a.makeRoom("fd00::98"), taking({3})) << "known";
    a.forget("phone");
    EXPECT_EQ(a.makeRoom("fd00::98"), taking({1})) << "forgotten: what it kept goes first";
    a.remove(1);
    EXPECT_EQ(a.makeRoom("fd00::98"), taking({2})) << "forgotten: its oldest goes";
    a.remove(2);
    a.add(4, "fd00::3");
    EXPECT_EQ(a.makeRoom("fd00::98"), taking({3})) << "still known through the tablet";
}

}  // namespace
}  // namespace quavel
