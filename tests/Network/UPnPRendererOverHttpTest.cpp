// The UPnP renderer as the app makes it (its device reached over HTTP, its
// URLs from the media server, its own timers and the system clock), and what
// the devices are owed, against a scripted device on loopback that logs
// every action it is sent.

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Network/NetworkKeys.h"
#include "Network/UPnPOwed.h"
#include "Network/UPnPRenderer.h"
#include "Platform/Settings.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A device that takes every action, says PLAYING from its Play on, its clock
// at 0:00:00 whatever it is told, and fetches nothing. Frozen, it answers
// nothing, as a device stopped where it was (SIGSTOP): the requests wait in
// its socket, and it answers them the moment it goes on.
class SilentPlayer {
public:
    struct Action {
        double at;
        std::string name;
        double answered = 0;
    };

    SilentPlayer()
        : server_([this](const test::LocalHttpServer::Request& r) { return test::LocalHttpServer::Reply{answer(r)}; }) {}

    NetworkDevice device() const {
        NetworkDevice d;
        d.id = "uuid:silent";
        d.name = "Silent";
        d.host = "127.0.0.1";
        d.port = server_.port();
        d.kind = NetworkDevice::UPnP{server_.url("/av"), server_.url("/rc")};
        return d;
    }
    std::vector<Action> actions() const {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    // Plays `uri`, as another run of the program left it.
    void plays(const std::string& uri) {
        std::lock_guard lock(mutex_);
        state_ = "PLAYING";
        uri_ = uri;
    }
    void freeze() {
        std::lock_guard lock(mutex_);
        frozen_ = true;
    }
    void goOn() {
        {
            std::lock_guard lock(mutex_);
            frozen_ = false;
        }
        changed_.notify_all();
    }
    // Waits at most `seconds` for the first `action` to come, on the calling thread alone.
    std::optional<Action> waitFor(const std::string& action, double seconds) const {
        std::unique_lock lock(mutex_);
        std::optional<Action> came;
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (const Action& a : actions_)
                if (a.name == action) came = a;
            return came.has_value();
        });
        return came;
    }

private:
    std::string answer(const test::LocalHttpServer::Request& r) {
        const std::string header = r.header("SOAPACTION");
        const size_t hash = header.find('#');
        const std::string action = hash == std::string::npos ? header : header.substr(hash + 1, header.size() - hash - 2);
        std::unique_lock lock(mutex_);
        actions_.push_back({seconds(), action});
        const size_t at = actions_.size() - 1;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !frozen_; });
        actions_[at].answered = seconds();
        std::string values;
        if (action == "SetAVTransportURI") {
            const size_t from = r.body.find("<CurrentURI>"), to = r.body.find("</CurrentURI>");
            if (from != std::string::npos && to != std::string::npos) uri_ = r.body.substr(from + 12, to - from - 12);
        } else if (action == "Play") {
            state_ = "PLAYING";
        } else if (action == "Pause") {
            state_ = "PAUSED_PLAYBACK";
        } else if (action == "Stop") {
            state_ = "STOPPED";
        } else if (action == "GetTransportInfo") {
            values = "<CurrentTransportState>" + state_ + "</CurrentTransportState><CurrentTransportStatus>OK"
                     "</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed>";
        } else if (action == "GetPositionInfo") {
            values = "<Track>1</Track><RelTime>0:00:00</RelTime><TrackURI>" + uri_ + "</TrackURI>";
        } else if (action == "GetMute") {
            values = "<CurrentMute>" + mute_ + "</CurrentMute>";
        } else if (action == "SetMute") {
            mute_ = r.body.find("<DesiredMute>1<") != std::string::npos ? "1" : "0";
        } else if (action == "GetVolume") {
            values = "<CurrentVolume>30</CurrentVolume>";
        }
        return test::LocalHttpServer::response(
            200, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
                     action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + values + "</u:" +
                     action + "Response></s:Body></s:Envelope>",
            {{"Content-Type", "text/xml; charset=\"utf-8\""}});
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // an action came, or it went on
    std::vector<Action> actions_;
    std::string state_ = "STOPPED", uri_, mute_ = "0";
    bool frozen_ = false;
    test::LocalHttpServer server_;
};

// A device that says it plays from its Play on and fetches nothing is
// stopped and told to play once more a few seconds after, whether the track
// starts from the top or at a position (a hand-over, which keeps it silenced
// until its sound is going: before, it was told only once the hand-over
// was over, ten seconds after its Play).
TEST(UPnPRendererOverHttp, ADeviceThatFetchesNothingAfterItsPlayIsToldToPlayOnceMore) {
    const std::string dir = test::makeTempDir("upnp-silent");
    Track t;
    t.id = 7;
    t.title = "Seven";
    t.path = dir + "/7.flac";
    t.duration = 200;
    t.size = 1'000'000;
    ASSERT_TRUE(test::writeFile(t.path, std::string(1'000'000, 'x')));
    for (const double at : {0.0, 30.0}) {
        SCOPED_TRACE(::testing::Message() << "started at " << at);
        SilentPlayer player;
        auto r = UPnPRenderer::make(player.device());
        ASSERT_TRUE(r);
        r->setQueue({t});
        r->handle(CoreCommand::play(0, at));
        std::optional<double> playedAt, retriedAt;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& a : player.actions()) {
                    if (a.name == "Play" && !playedAt) playedAt = a.at;
                    else if (a.name == "Stop" && playedAt) retriedAt = a.at;
                }
                return retriedAt.has_value();
            },
            12000));
        ASSERT_TRUE(playedAt) << "never told to play";
        ASSERT_TRUE(retriedAt) << "no retry";
        EXPECT_LT(*retriedAt - *playedAt, 5);
        std::vector<std::string> after;
        for (const auto& a : player.actions())
            if (a.at >= *retriedAt && a.name.rfind("Get", 0) != 0) after.push_back(a.name);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                after.clear();
                for (const auto& a : player.actions())
                    if (a.at >= *retriedAt && a.name.rfind("Get", 0) != 0 && a.name.rfind("Set", 0) != 0)
                        after.push_back(a.name);
                return after.size() >= 2;
            },
            3000));
        EXPECT_EQ(after, (std::vector<std::string>{"Stop", "Play"}));
        r->abandon();
        r->shutdown();
    }
}

// A device an earlier run could not stop at its quit: it stopped answering
// (SIGSTOP) while it played a track of that run, maybe muted by a hand-over.
// At the next start it is asked what it plays, and the ask waits in its
// socket. The moment it goes on it answers, and the Stop it is owed reaches it
// at once, ahead of the unmute owed with it, while the main thread is held
// (as a start holds it, building windows): a tenth of a second later, the
// device would be heard playing on from what it had fetched. Before, the Stop
// waited for the main thread's next turn.
TEST(UPnPRendererOverHttp, AnOwedStopReachesADeviceBackToARestartedProgramAtItsFirstAnswer) {
    for (const bool unmuteOwed : {false, true}) {
        SCOPED_TRACE(unmuteOwed ? "a Stop and an unmute owed" : "a Stop owed");
        SilentPlayer player;
        const NetworkDevice device = player.device();
        player.plays("http://127.0.0.1:1/m/tok1/track.flac");
        player.freeze();
        Settings settings(test::makeTempDir("upnp-owed") + "/settings.json");
        NetworkKeys::upnpOwed.write(settings, Json{{device.id, Json{{"av", device.upnp()->avTransport},
                                                                    {"rc", *device.upnp()->rendering},
                                                                    {"by", unmuteOwed ? "mute" : "nothing"},
                                                                    {"wasMuted", false},
                                                                    {"volume", ""},
                                                                    {"stop", true},
                                                                    {"ours", Json::array({"tok1"})}}}});
        UPnPOwed owed(settings, UPnPControl::network());
        owed.payUndriven();
        ASSERT_TRUE(player.waitFor("GetPositionInfo", 10)) << "not asked";
        player.goOn();
        // The main thread held from here on, however long a loaded machine
        // keeps the device's own thread from sending: a Stop that waited for
        // the main thread's next turn never comes while it is held.
        const std::optional<SilentPlayer::Action> stop = player.waitFor("Stop", 10);
        const std::optional<SilentPlayer::Action> asked = player.waitFor("GetPositionInfo", 0);
        ASSERT_TRUE(stop) << "the Stop waited for the main thread";
        std::printf("the Stop came %.3f s after the device's first answer\n", stop->at - asked->answered);

        EXPECT_TRUE(QTest::qWaitFor([&] { return !owed.owed(device.id); }, 10000)) << "still owed";
        std::vector<std::string> sent, expected{"GetPositionInfo", "Stop"};
        for (const SilentPlayer::Action& a : player.actions()) sent.push_back(a.name);
        if (unmuteOwed) expected.push_back("SetMute");
        EXPECT_EQ(sent, expected);
    }
}

}  // namespace
}  // namespace quavel
