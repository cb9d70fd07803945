// Router port mapping against a fake NAT-PMP gateway and a fake UPnP IGD on
// loopback: NAT-PMP first, UPnP when it fails, one error when both do, and
// the mapping removed when the object goes.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/PortMapping.h"
#include "support/FakeRouter.h"

namespace quavel {
namespace {

struct Replies {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<PortMapping::Reply> list;

    std::function<void(PortMapping::Reply)> sink() {
        return [this](PortMapping::Reply r) {
            const std::lock_guard<std::mutex> hold(mutex);
            list.push_back(std::move(r));
            arrived.notify_all();
        };
    }
    PortMapping::Reply first() {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait_for(hold, std::chrono::seconds(20), [this] { return !list.empty(); });
        return list.empty() ? PortMapping::Reply{-99, {}, 0} : list.front();
    }
};

TEST(PortMappingTest, NatPmpMapsThePortAndRemovesItWhenReleased) {
    test::FakeNatPmp gateway({.publicAddress = "203.0.113.7"});
    Replies replies;
    {
        PortMapping mapping(47900, {.natpmpGateway = gateway.gateway(), .igdDescription = ""}, replies.sink());
        const PortMapping::Reply r = replies.first();
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.octets, (std::vector<uint8_t>{203, 0, 113, 7}));
        EXPECT_EQ(r.port, 47900);
    }
    const auto seen = gateway.mappings();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<int, uint32_t>{47900, 7200}));
    EXPECT_EQ(seen[1], (std::pair<int, uint32_t>{47900, 0}));  // released: lifetime 0 removes it
}

TEST(PortMappingTest, AGatewayThatRefusesNatPmpLeavesItToUPnP) {
    test::FakeNatPmp gateway({.result = 2});  // not authorised
    test::FakeIgd igd("198.51.100.20");
    Replies replies;
    {
        PortMapping mapping(47901, {.natpmpGateway = gateway.gateway(), .igdDescription = igd.descriptionUrl()},
                            replies.sink());
        const PortMapping::Reply r = replies.first();
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.octets, (std::vector<uint8_t>{198, 51, 100, 20}));
        EXPECT_EQ(r.port, 47901);
        const std::string add = igd.lastBody("AddPortMapping");
        EXPECT_NE(add.find("<NewExternalPort>47901</NewExternalPort>"), std::string::npos) << add;
        EXPECT_NE(add.find("<NewInternalClient>127.0.0.1</NewInternalClient>"), std::string::npos) << add;
        EXPECT_NE(add.find("<NewProtocol>TCP</NewProtocol>"), std::string::npos) << add;
    }
    EXPECT_EQ(igd.actions(), (std::vector<std::string>{"GetExternalIPAddress", "AddPortMapping", "DeletePortMapping"}));
}

TEST(PortMappingTest, ASilentGatewayAndARefusingIgdGiveOneError) {
    test::FakeNatPmp gateway({.silent = true});
    test::FakeIgd igd("198.51.100.20", 718);  // conflict with another mapping
    Replies replies;
    PortMapping mapping(47902, {.natpmpGateway = gateway.gateway(), .igdDescription = igd.descriptionUrl(),
                                .natpmpWait = 0.3},
                        replies.sink());
    EXPECT_NE(replies.first().error, 0);
    const std::lock_guard<std::mutex> hold(replies.mutex);
    EXPECT_EQ(replies.list.size(), 1u);
}

// A LAN host that answers as an IGD and then trickles its description keeps
// neither the answer nor the release waiting: each exchange has a total deadline.
TEST(PortMappingTest, ATricklingIgdDescriptionEndsInAnErrorAndDoesNotHoldTheRelease) {
    test::TricklingIgd igd;
    Replies replies;
    {
        PortMapping mapping(47903, {.natpmpGateway = "", .igdDescription = igd.descriptionUrl(), .igdWait = 1},
                            replies.sink());
        EXPECT_EQ(replies.first().error, -1);
    }
    EXPECT_EQ(igd.connections(), 1);
    {
        PortMapping released(47904, {.natpmpGateway = "", .igdDescription = igd.descriptionUrl(), .igdWait = 600},
                             replies.sink());
        while (igd.connections() < 2) std::this_thread::yield();
    }  // released in the middle of the trickle
    const std::lock_guard<std::mutex> hold(replies.mutex);
    EXPECT_EQ(replies.list.size(), 1u) << "no reply once released";
}

}  // namespace
}  // namespace quavel
