// The UPnP control over real loopback sockets: a device that takes
// connections and never answers holds up no other device, and the requests a
// renderer drops end at once instead of each waiting out its time.

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "Network/UPnPControl.h"
#include "support/LocalHttpServer.h"
#include "support/SilentPeer.h"

using namespace quavel;

namespace {

const UPnPSoap::Arguments kGetVolume = {{"InstanceID", "0"}, {"Channel", "Master"}};

std::string volumeReply() {
    return test::LocalHttpServer::response(
        200, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
             "<u:GetVolumeResponse xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><CurrentVolume>30"
             "</CurrentVolume></u:GetVolumeResponse></s:Body></s:Envelope>");
}

}  // namespace

TEST(UPnPControl, ASilentDeviceHoldsUpNoOtherAndItsDroppedRequestsEndAtOnce) {
    test::SilentPeer silent("127.0.0.2");
    test::LocalHttpServer working([](const test::LocalHttpServer::Request&) {
        return test::LocalHttpServer::Reply{volumeReply()};
    });
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();

    // Four requests to the silent device would take 24 s to time out one after another.
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    auto silentReplies = std::make_shared<int>(0);
    for (int i = 0; i < 4; ++i)
        control->send(silent.url("/rc"), "RenderingControl", "GetVolume", kGetVolume,
                      [silentReplies](const UPnPSoap::Reply& r) {
                          EXPECT_EQ(r.status, 0);
                          ++*silentReplies;
                      },
                      dropped);
    QTest::qWait(200);  // the first is under way

    auto reply = std::make_shared<std::optional<UPnPSoap::Reply>>();
    control->send(working.url("/rc"), "RenderingControl", "GetVolume", kGetVolume,
                  [reply](const UPnPSoap::Reply& r) { *reply = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 3000));
    EXPECT_EQ((*reply)->status, 200);
    EXPECT_EQ((*reply)->values["CurrentVolume"], "30");
    EXPECT_EQ(*silentReplies, 0);

    // Dropped: the one under way is cut short, the others are never sent.
    dropped->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *silentReplies == 4; }, 3000)) << *silentReplies << " of 4";
}
