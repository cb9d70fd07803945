// The UPnP control over real loopback sockets: a device that takes
// connections and never answers holds up no other device, and the requests a
// renderer drops end at once instead of each waiting out its time.

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Network/UPnPControl.h"
#include "Platform/BoundedCalls.h"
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

// This process's threads of that name, by id.
std::set<std::string> threadsNamed(const std::string& name) {
    std::set<std::string> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) out.insert(task.path().filename());
    }
    return out;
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

// Steps of a volume or seek slider sent to a device that does not answer are
// not kept to be replayed, each waiting out its six seconds: the newest
// waits in place of the one before, and past a bound of requests waiting a
// new one is answered at once as not sent.
TEST(UPnPControl, ADeviceThatDoesNotAnswerHoldsABoundedQueue) {
    test::SilentPeer silent("127.0.0.3");
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    auto replies = std::make_shared<std::map<std::string, int>>();
    const auto send = [&](const std::string& action, UPnPSoap::Arguments arguments) {
        control->send(silent.url("/av"), "AVTransport", action, std::move(arguments),
                      [replies, action](const UPnPSoap::Reply& r) {
                          EXPECT_TRUE(r.error.has_value()) << action;
                          ++(*replies)[action];
                      },
                      dropped);
    };
    send("GetTransportInfo", {{"InstanceID", "0"}});  // under way, unanswered
    QTest::qWait(200);
    constexpr int kEach = 40;
    for (int i = 0; i < kEach; ++i) {
        send("SetVolume", {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", std::to_string(i)}});
        send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", "0:00:" + std::to_string(10 + i)}});
    }
    for (int i = 0; i < kEach; ++i) send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
    // At once: every step but the last of each, and the Plays past the bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*replies)["SetVolume"] == kEach - 1 && (*replies)["Seek"] == kEach - 1; }, 2000))
        << (*replies)["SetVolume"] << " volume and " << (*replies)["Seek"] << " seek steps answered";
    EXPECT_GE((*replies)["Play"], 1) << "no bound on the requests waiting";
    EXPECT_EQ((*replies)["GetTransportInfo"], 0);

    dropped->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*replies)["Play"] == kEach && (*replies)["GetTransportInfo"] == 1; }, 3000));
    EXPECT_EQ((*replies)["SetVolume"], kEach);
    EXPECT_EQ((*replies)["Seek"], kEach);
}

// A renderer's last requests (its Stop, a mute put back) reach a device that
// answers before the process ends: the drain at quit waits for them.
TEST(UPnPControl, TheLastRequestsAreSentBeforeQuit) {
    test::LocalHttpServer slow([](const test::LocalHttpServer::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return test::LocalHttpServer::Reply{test::LocalHttpServer::response(200, "")};
    });
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();
    control->send(slow.url("/av"), "AVTransport", "Stop", {{"InstanceID", "0"}}, [](const UPnPSoap::Reply&) {});
    control->send(slow.url("/rc"), "RenderingControl", "SetMute",
                  {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "0"}}, [](const UPnPSoap::Reply&) {});
    BoundedCalls::drainAll(3);
    const auto requests = slow.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("SetMute"), std::string::npos);
}

// A device that leaves a request unanswered (a Pause) holds up the requests
// sent after it in turn, but not one sent at once: the silencing that stands
// in for that Pause is under way beside it.
TEST(UPnPControl, ARequestSentAtOnceDoesNotWaitBehindOneTheDeviceLeavesUnanswered) {
    test::SilentPeer silent("127.0.0.5");
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();
    const BoundedCalls& calls = BoundedCalls::of("upnp " + silent.url(""));
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    auto replies = std::make_shared<int>(0);
    const auto send = [&](const char* action, UPnPControl::Order order) {
        control->send(silent.url("/av"), "AVTransport", action, {{"InstanceID", "0"}},
                      [replies](const UPnPSoap::Reply&) { ++*replies; }, dropped, order);
    };
    send("Pause", UPnPControl::Order::inTurn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.underWay() == 1; }, 3000));
    send("GetTransportInfo", UPnPControl::Order::inTurn);
    EXPECT_EQ(calls.underWay(), 1u) << "a request in turn went beside the one under way";
    send("SetMute", UPnPControl::Order::atOnce);
    EXPECT_EQ(calls.underWay(), 2u) << "the request sent at once waits behind the one under way";
    dropped->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *replies == 3; }, 5000));
}

// Quit soon after a device stopped answering, before that is known: its
// poll still runs out its time, its Stop waits behind it, and the quit's
// drain waits for neither longer than a few tenths of a second.
TEST(UPnPControl, QuitWaitsBrieflyForADeviceThatStoppedAnswering) {
    test::SilentPeer silent("127.0.0.4");
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();
    const BoundedCalls& calls = BoundedCalls::of("upnp " + silent.url(""));
    control->send(silent.url("/av"), "AVTransport", "GetTransportInfo", {{"InstanceID", "0"}},
                  [](const UPnPSoap::Reply&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.underWay() == 1; }, 3000));
    control->send(silent.url("/av"), "AVTransport", "Stop", {{"InstanceID", "0"}}, [](const UPnPSoap::Reply&) {});
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(BoundedCalls::drainAtQuit(), 1u);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(took, 0.5) << "the quit waited for a device that does not answer";
}

// A device polled many times a second (while the player watches for the turn
// of its clock's second) is asked from one thread, which waits a while for
// the next request, not from a new thread for each: on a busy machine a
// thread just made may first run a second after, and the request with it.
TEST(UPnPControl, AStreamOfPollsIsSentFromOneThread) {
    const std::set<std::string> before = threadsNamed("Quavel.upnp");
    std::mutex mutex;
    std::set<std::string> senders;  // guarded by mutex
    test::LocalHttpServer device([&](const test::LocalHttpServer::Request&) {
        const std::set<std::string> sending = threadsNamed("Quavel.upnp");
        std::lock_guard lock(mutex);
        for (const std::string& thread : sending)
            if (!before.count(thread)) senders.insert(thread);
        return test::LocalHttpServer::Reply{volumeReply()};
    });
    const std::shared_ptr<UPnPControl> control = UPnPControl::network();
    const BoundedCalls& calls = BoundedCalls::of("upnp " + device.url(""));
    for (int i = 0; i < 40; ++i) {
        auto answered = std::make_shared<bool>(false);
        control->send(device.url("/rc"), "RenderingControl", "GetVolume", kGetVolume,
                      [answered](const UPnPSoap::Reply& r) {
                          EXPECT_EQ(r.status, 200);
                          *answered = true;
                      });
        ASSERT_TRUE(QTest::qWaitFor([&] { return *answered && calls.underWay() == 0; }, 10000));
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(senders.size(), 1u) << "threads made for 40 polls";
}
