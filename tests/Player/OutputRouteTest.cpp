// The output route alone, with the play queue wired to it as the player wires
// them: a fake engine, a recording AirPlay renderer and a recording host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Player/OutputRoute.h"
#include "Player/PlayQueue.h"
#include "PlayerHarness.h"

namespace quavel {
namespace {

using test::PlayerHarness;
using test::RecordingRenderer;
using C = CoreCommand;

class RecordingHost : public OutputRoute::Host {
public:
    std::vector<std::string> calls;
    void routeChanged() override { calls.push_back("changed"); }
    void wake() override { calls.push_back("wake"); }
    void deviceSwitched(const std::optional<AudioDevice>& chosen) override {
        calls.push_back("switched " + (chosen ? chosen->uid : std::string()));
    }
    void pushConfig() override { calls.push_back("config"); }
    void applyVolume() override { calls.push_back("volume"); }
    double volume() const override { return 0.5; }
    void setVolume(double) override { calls.push_back("set volume"); }
    void report(std::optional<std::string> error) override { calls.push_back("report " + error.value_or("")); }
};

// The queue's commands and copies go through the route, as in Player.
class QueueToRoute : public PlayQueue::Output {
public:
    OutputRoute* route = nullptr;
    void queueChanged() override {}
    void resumeMoved() override {}
    void handOver(const std::vector<Track>& tracks) override { route->handOver(tracks); }
    void send(const CoreCommand& command) override { route->send(command); }
    bool outputStill() const override { return route->still(); }
};

class OutputRouteTest : public ::testing::Test {
protected:
    OutputRouteTest()
        : dir(test::makeTempDir("route")),
          settings(dir + "/settings.json"),
          store(dir + "/queue.json", settings, clock),
          queue(toRoute, live, store, random),
          route({host, engine, queue, live, settings, clock, listing, uid, airPlay, {}, nullptr, {}}) {
        toRoute.route = &route;
        airPlay->kind = "AirPlay";
    }

    std::string dir;
    ManualClock clock;
    test::ScriptedRandom random;
    test::FakeDeviceBackend backend;
    test::InlineDeviceListing listing{backend};
    Settings settings;
    QueueStore store;
    PlaybackState live;
    test::FakeEngine engine;
    RecordingHost host;
    QueueToRoute toRoute;
    std::shared_ptr<RecordingRenderer> airPlay = std::make_shared<RecordingRenderer>();
    std::string uid;
    PlayQueue queue;
    OutputRoute route;
};

TEST_F(OutputRouteTest, CommandsAndStatusFollowTheOutputInUse) {
    queue.play(test::numberedTracks(3), 1);
    EXPECT_EQ(engine.queue.size(), 3u);
    EXPECT_EQ(engine.commands, std::vector<CoreCommand>{C::play(1, 0)});
    EXPECT_TRUE(route.still());
    engine.next = PlayerHarness::playing(1, 20);
    EXPECT_FALSE(route.still());
    queue.polled(CoreStatus{}, engine.next);  // the engine followed the play

    // Over to AirPlay where the engine stood: the queue first, the volume
    // before the music, and the engine stopped so that repeat ignores it.
    engine.commands.clear();
    host.calls.clear();
    route.startAirPlay();
    EXPECT_TRUE(route.onAirPlay());
    EXPECT_EQ(engine.commands, std::vector<CoreCommand>{C::stop()});
    ASSERT_EQ(airPlay->calls.size(), 2u);
    EXPECT_EQ(std::get<RecordingRenderer::SetQueue>(airPlay->calls[0]).queue.size(), 3u);
    EXPECT_EQ(airPlay->commands(), std::vector<CoreCommand>{C::play(1, 20)});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"wake", "volume", "changed"}));
    queue.setRepeat(RepeatMode::one);
    EXPECT_EQ(queue.repeatEntry(PlayerHarness::playing(1, 20), CoreStatus{}), std::nullopt);
    queue.setRepeat(RepeatMode::off);

    // Commands, queue copies and the status now come from the renderer.
    engine.commands.clear();
    airPlay->nextStatus = PlayerHarness::playing(2, 5, true);
    live.publish(airPlay->nextStatus);
    queue.append(test::numberedTracks(1));
    EXPECT_EQ(std::get<RecordingRenderer::SetQueue>(airPlay->calls.back()).queue.size(), 4u);
    EXPECT_EQ(engine.queue.size(), 4u);  // the engine always has the queue
    queue.next();
    EXPECT_TRUE(engine.commands.empty());
    EXPECT_EQ(airPlay->commands().back(), C::play(3, 0));
    EXPECT_EQ(route.status().index, 2);
    EXPECT_TRUE(route.status().paused);
    EXPECT_EQ(route.peaks(2), (std::vector<float>{0, 0}));
    EXPECT_FALSE(route.idle());

    // Back home at the renderer's entry, position and pause; AirPlay lives on, stopped.
    airPlay->calls.clear();
    route.stopAirPlay();
    EXPECT_EQ(route.renderer(), nullptr);
    EXPECT_EQ(airPlay->commands(), std::vector<CoreCommand>{C::stop()});
    EXPECT_EQ(engine.commands, (std::vector<CoreCommand>{C::play(2, 5), C::pause(true)}));
    engine.idleNow = true;
    EXPECT_TRUE(route.idle());
}

}  // namespace
}  // namespace quavel
