/*
 * Moves playback among the local engine, an AirPlay renderer and a network renderer, and checks
 * that queue index, position, pause and volume follow it. The player runs in a harness, and the
 * renderers are fakes that log the calls they get and answer a status set by the test. A network
 * connection stays pending until the test calls finish, so other choices can be made meanwhile. A
 * test usually sets a status, starts the hand-over, completes it and compares the logged commands.
 * The quit test runs child processes instead and reads what they print.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/AirPlayRenderer.h"
#include "Network/NetworkRenderer.h"
#include "Player/PlayerKeys.h"
#include "Records/Loc.h"
#include "PlayerHarness.h"
#include "support/QuittingProcess.h"

namespace quavel {
namespace {

using test::PlayerHarness;
using test::RecordingRenderer;
using C = CoreCommand;

// A Cast or UPnP renderer whose connection the test completes.
class FakeNetworkRenderer : public NetworkRenderer {
public:
    RecordingRenderer log;                 // every call; status() answers log.nextStatus
    std::function<void(bool)> done;        // set while connecting
    // What initialVolume answers. A test sets it after startNetwork has made the renderer and
    // before finish; left empty, the device names no volume of its own.
    std::optional<double> volumeAtConnect;

    std::string kindName() const override { return "Fake"; }
    void setQueue(const std::vector<Track>& queue) override { log.setQueue(queue); }
    void handle(const CoreCommand& command) override { log.handle(command); }
    void setVolume(double volume) override { log.setVolume(volume); }
    CoreStatus status() const override { return log.status(); }
    void shutdown() override { log.shutdown(); }
    // Only keeps the callback, so the connection stays under way until finish is called, however
    // long after and in whatever order among several renderers.
    void connect(std::function<void(bool)> d) override { done = std::move(d); }
    std::optional<double> initialVolume() const override { return volumeAtConnect; }

    // Needs a connect before it: calling an empty std::function throws. The callback is moved out
    // and done cleared first, so done is already empty while the player reacts, and a connect made
    // from inside the callback would not be wiped afterwards.
    void finish(bool connected) {
        auto d = std::move(done);
        done = nullptr;
        d(connected);
    }
    // Searches the log, so a test that clears log.calls also forgets an earlier shutdown.
    bool shutDown() const {
        for (const auto& c : log.calls)
            if (std::holds_alternative<RecordingRenderer::Shutdown>(c)) return true;
        return false;
    }
};

// Devices made here differ only in id and name. The port is not zero, which one test below changes
// to get a device that cannot be used.
NetworkDevice device(const std::string& id, const std::string& name) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    d.host = "192.168.1.20";
    d.port = 8009;
    return d;
}

// Tests that loop over cases call SetUp again at the head of each, so whatever it resets must not
// depend on being run once. The harness itself is one object for the whole test, which is why
// hooks and settings written before such a call are there when the player starts.
class HandoverTest : public ::testing::Test {
protected:
    // The AirPlay fake is the same object in every case, so its log is emptied here; its
    // nextStatus is not touched and keeps the last value set until a test replaces it.
    void SetUp() override {
        made.clear();
        airPlay->calls.clear();
        airPlay->kind = "AirPlay";
        h.airPlay = airPlay;
        // Each connection gets a renderer of its own, appended, so made.back() is the latest one
        // asked for and made.front() the first of the case.
        h.makeNetworkRenderer = [this](const NetworkDevice&) {
            made.push_back(std::make_shared<FakeNetworkRenderer>());
            return made.back();
        };
        h.start();
        h.player->play(test::numberedTracks(10), 0);
        // Drops what starting the ten tracks sent, so that later comparisons see only the commands
        // of the hand-over.
        h.engine->commands.clear();
    }

    // Plays on the given output, which reports `st`.
    enum class Output { local, airPlay, network };
    // Ends with the chosen output reporting `st` and the engine's command log empty. The logs of
    // the renderers still hold the queue, volume and commands of this first hand-over, so tests
    // that look at them clear them first.
    void playOn(Output output, const CoreStatus& st) {
        // The engine stands at `st` first even when a renderer is wanted, as the hand-over starts
        // from local playback.
        h.engine->next = st;
        if (output == Output::airPlay) {
            h.player->startAirPlay();
            airPlay->nextStatus = st;
        } else if (output == Output::network) {
            h.player->startNetwork(device("first", "Cocina"));
            made.back()->finish(true);
            made.back()->log.nextStatus = st;
        }
        // With a renderer playing, the engine has nothing loaded. A position found later, say 7 at
        // 61 s, can then have come only from the renderer.
        if (output != Output::local) h.engine->next = CoreStatus{};
        h.engine->commands.clear();
    }

    std::shared_ptr<RecordingRenderer> airPlay = std::make_shared<RecordingRenderer>();
    std::vector<std::shared_ptr<FakeNetworkRenderer>> made;
    PlayerHarness h;
};

// Covers a paused, a playing, an empty and an ended queue. The queue and the volume reach the
// renderer in all of them; commands follow only where there is something to continue.
TEST_F(HandoverTest, AirPlayContinuesWhereLocalPlaybackStood) {
    struct Case {
        const char* name;
        CoreStatus local;
        std::vector<CoreCommand> expected;
    };
    // Index 9 is the last of the ten tracks. Not playing at position 0 there counts as ended, so
    // nothing is started on the speaker, unlike a paused track at 2:10, which is loaded and then
    // paused.
    CoreStatus ended = PlayerHarness::playing(9, 0);
    ended.playing = false;
    const std::vector<Case> cases = {
        {"paused at 4, 2:10", PlayerHarness::playing(4, 130, true), {C::play(4, 130), C::pause(true)}},
        {"playing at 2, 61 s", PlayerHarness::playing(2, 61), {C::play(2, 61)}},
        {"nothing loaded", CoreStatus{}, {}},
        {"queue ended", ended, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        h.engine->next = c.local;
        h.player->startAirPlay();
        // The engine is stopped in every case, even with nothing loaded.
        EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::stop()});
        // Two is the least: the queue and the volume, with no command after them in the last two
        // cases. It is an ASSERT because the lines below index into the list.
        ASSERT_GE(airPlay->calls.size(), 2u);
        const auto* queue = std::get_if<RecordingRenderer::SetQueue>(&airPlay->calls[0]);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->queue.size(), 10u);
        EXPECT_TRUE(std::holds_alternative<RecordingRenderer::SetVolume>(airPlay->calls[1]));
        EXPECT_EQ(airPlay->commands(), c.expected);
        EXPECT_EQ(h.player->renderer(), airPlay);
        EXPECT_FALSE(h.player->networkDevice().has_value());
    }
}

// No AirPlay speaker to send to: whatever plays goes on where it plays, the
// reason is told, and going back finds the music where it was.
TEST_F(HandoverTest, AirPlayWithoutASpeakerLeavesPlaybackWhereItIs) {
    // Set once, before the loop. AirPlay is not among the outputs tried, because playOn would
    // itself need startAirPlay, which this hook makes fail.
    h.airPlayUnavailable = [] { return std::optional<std::string>("No se encuentra ningún altavoz AirPlay"); };
    for (const Output on : {Output::local, Output::network}) {
        SCOPED_TRACE(on == Output::local ? "local" : "network");
        SetUp();
        playOn(on, PlayerHarness::playing(4, 130));
        airPlay->calls.clear();
        // Removes the calls of the first hand-over, so that the checks below see only what the
        // refused AirPlay choice causes.
        if (on == Output::network) made.back()->log.calls.clear();
        h.player->startAirPlay();
        EXPECT_TRUE(h.engine->commands.empty());
        EXPECT_TRUE(airPlay->calls.empty());
        EXPECT_EQ(h.player->lastError(), "No se encuentra ningún altavoz AirPlay");
        EXPECT_EQ(h.player->networkDevice().has_value(), on == Output::network);
        if (on == Output::network) {
            EXPECT_FALSE(made.back()->shutDown());
            EXPECT_TRUE(made.back()->log.commands().empty());
        }
        // The tick reads the status anew. On the network device the engine's status is empty, so 4
        // and 130 s show that the player still follows the renderer.
        h.player->tick();
        EXPECT_EQ(h.player->liveStatus().index, 4);
        EXPECT_DOUBLE_EQ(h.player->liveStatus().position, 130);
    }
}

// Starts from each output at track 3, 42 s, paused, and expects the new device to receive the same
// play and pause whichever one it came from.
TEST_F(HandoverTest, NetworkDeviceContinuesFromEveryOutput) {
    struct Case {
        const char* name;
        Output from;
    };
    for (const Case& c : {Case{"local", Output::local}, Case{"AirPlay", Output::airPlay},
                          Case{"another device", Output::network}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        playOn(c.from, PlayerHarness::playing(3, 42, true));
        airPlay->calls.clear();

        h.player->startNetwork(device("second", "Salón"));
        // Coming from another device, playOn has already made one renderer, hence two.
        ASSERT_EQ(made.size(), c.from == Output::network ? 2u : 1u);
        auto& fresh = *made.back();
        // The renderer before is let go at once; local playback goes on meanwhile.
        EXPECT_EQ(h.player->renderer(), nullptr);
        EXPECT_TRUE(h.player->connectingNetwork());
        EXPECT_TRUE(h.engine->commands.empty());
        // The outputs are let go differently: the AirPlay renderer, which can be chosen again,
        // gets a stop, while a network renderer is shut down.
        if (c.from == Output::airPlay) {
            EXPECT_EQ(airPlay->commands(), std::vector<CoreCommand>{C::stop()});
        }
        if (c.from == Output::network) {
            EXPECT_TRUE(made.front()->shutDown());
        }

        // Given before finish, because the new renderer is taken up when the connection completes.
        fresh.volumeAtConnect = 0.35;
        fresh.finish(true);
        EXPECT_FALSE(h.player->connectingNetwork());
        EXPECT_EQ(h.player->renderer(), made.back());
        ASSERT_TRUE(h.player->networkDevice().has_value());
        EXPECT_EQ(h.player->networkDevice()->id, "second");
        // The local engine is stopped only now that the device has answered; until then its log
        // was empty.
        EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::stop()});
        EXPECT_DOUBLE_EQ(h.player->vol().volume(), 0.35);
        // The device's own volume is in place before anything plays.
        std::vector<RecordingRenderer::Call> calls = fresh.log.calls;
        // One call ahead of the volume, the volume itself, then play and pause: the device must
        // get nothing more. The ASSERT also guards the index below.
        ASSERT_EQ(calls.size(), 4u);
        const auto* volume = std::get_if<RecordingRenderer::SetVolume>(&calls[1]);
        ASSERT_NE(volume, nullptr);
        // The renderer receives the square of the volume shown: 0.35 becomes 0.1225.
        EXPECT_DOUBLE_EQ(volume->volume, 0.35 * 0.35);
        EXPECT_EQ(fresh.log.commands(), (std::vector<CoreCommand>{C::play(3, 42), C::pause(true)}));
    }
}

// Choosing the same device again is ignored both while it connects and once it plays. The log is
// cleared before the third choice, so that a queue or a play sent again would show.
TEST_F(HandoverTest, TheSameDeviceChosenTwiceConnectsOnce) {
    const NetworkDevice salon = device("second", "Salón");
    h.player->startNetwork(salon);
    h.player->startNetwork(salon);
    ASSERT_EQ(made.size(), 1u);
    made[0]->finish(true);
    made[0]->log.calls.clear();
    h.player->startNetwork(salon);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->log.calls.empty());
    EXPECT_EQ(h.player->renderer(), made[0]);
}

// Both orders of completion must end the same way: the second device plays and the first, though
// it connected, is shut down without having received a command.
TEST_F(HandoverTest, ALaterChoiceSupersedesAConnectionUnderWay) {
    for (bool firstReturnsFirst : {true, false}) {
        SCOPED_TRACE(firstReturnsFirst ? "first returns first" : "second returns first");
        SetUp();
        // AirPlay is let go by the first choice and the engine has nothing loaded, so by the
        // second choice no output can tell the position any more; the player has to have kept 1 at
        // 20 s.
        playOn(Output::airPlay, PlayerHarness::playing(1, 20));
        h.player->startNetwork(device("a", "Cocina"));
        h.player->startNetwork(device("b", "Salón"));
        ASSERT_EQ(made.size(), 2u);
        auto& first = *made[0];
        auto& second = *made[1];
        if (firstReturnsFirst) {
            first.finish(true);
            // The superseded success must neither install its renderer nor end the wait for the
            // second.
            EXPECT_TRUE(h.player->connectingNetwork());
            EXPECT_EQ(h.player->renderer(), nullptr);
            second.finish(true);
        } else {
            second.finish(true);
            first.finish(true);
        }
        EXPECT_TRUE(first.shutDown());
        EXPECT_TRUE(first.log.commands().empty());
        EXPECT_FALSE(second.shutDown());
        EXPECT_EQ(h.player->renderer(), made[1]);
        EXPECT_EQ(h.player->networkDevice()->id, "b");
        EXPECT_FALSE(h.player->connectingNetwork());
        // The status the first connection was to resume from passes to the second.
        EXPECT_EQ(second.log.commands(), std::vector<CoreCommand>{C::play(1, 20)});
    }
}

// The renderer's own reason is shown if it has one, otherwise a general message with the device's
// name. Local playback receives no command in either case.
TEST_F(HandoverTest, AFailedConnectionLeavesLocalPlaybackAndReportsOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> reason;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"with a reason", "Connection refused", "Connection refused"},
        {"without one", std::nullopt, Loc::translate("No se pudo usar %@.", {"Salón"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        playOn(Output::local, PlayerHarness::playing(2, 30));
        h.player->startNetwork(device("b", "Salón"));
        auto& r = *made.back();
        // Written before finish, so that the status already holds the reason when the failure is
        // told.
        r.log.nextStatus.error = c.reason;
        r.log.nextStatus.errorSerial = kCastErrorSerialBase + 1;
        r.finish(false);
        EXPECT_TRUE(h.engine->commands.empty());
        EXPECT_EQ(h.player->renderer(), nullptr);
        EXPECT_FALSE(h.player->networkDevice().has_value());
        EXPECT_FALSE(h.player->connectingNetwork());
        EXPECT_TRUE(r.shutDown());
        EXPECT_EQ(h.player->lastError(), c.shown);
        // Clears the message and ticks once more: the same failure must not come back with a later
        // status.
        h.player->setLastError(std::nullopt);
        h.tick(PlayerHarness::playing(2, 31));
        EXPECT_FALSE(h.player->lastError().has_value());
    }
}

// The engine is started at the renderer's index and position, and only if these name something to
// play.
TEST_F(HandoverTest, StopAirPlayResumesLocallyAtTheRenderersPosition) {
    struct Case {
        const char* name;
        Output on;
        CoreStatus st;
        std::vector<CoreCommand> expected;
    };
    // Not playing at position 0, so there is nothing to resume and the engine gets no command at
    // all.
    CoreStatus stopped = PlayerHarness::playing(3, 0);
    stopped.playing = false;
    // The queue holds ten tracks, indexes 0 to 9, so a renderer reporting 12 gives no track to go
    // on with, and nothing is started.
    const std::vector<Case> cases = {
        {"network, playing 7 at 61 s", Output::network, PlayerHarness::playing(7, 61), {C::play(7, 61)}},
        {"AirPlay, paused", Output::airPlay, PlayerHarness::playing(7, 61, true), {C::play(7, 61), C::pause(true)}},
        {"index beyond the queue", Output::network, PlayerHarness::playing(12, 5), {}},
        {"nothing playing", Output::airPlay, stopped, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        playOn(c.on, c.st);
        airPlay->calls.clear();
        h.player->stopAirPlay();
        EXPECT_EQ(h.engine->commands, c.expected);
        EXPECT_EQ(h.player->renderer(), nullptr);
        EXPECT_FALSE(h.player->networkDevice().has_value());
        if (c.on == Output::network)
            EXPECT_TRUE(made.back()->shutDown());
        else
            EXPECT_EQ(airPlay->commands(), std::vector<CoreCommand>{C::stop()});
    }
}

// A renderer's volume is its own: adopted as a device connects, changed
// there, never carried back. Local playback comes back at the volume it had
// before the hand-over, however it returns (a renderer left at full volume
// must not drive the local output at full scale), and the next start too.
TEST_F(HandoverTest, ComingBackRestoresTheLocalVolume) {
    // Runs a whole connection. The volume goes in between the two steps, since the renderer exists
    // only after startNetwork; with `connects` false the attempt fails and that volume must not be
    // adopted.
    const auto network = [this](const std::string& id, std::optional<double> volume, bool connects = true) {
        h.player->startNetwork(device(id, id));
        made.back()->volumeAtConnect = volume;
        made.back()->finish(connects);
    };
    struct Case {
        const char* name;
        std::function<void()> away;  // from local playback at 0.6
        std::function<void()> back;
    };
    // Each case leaves local playback at 0.6 and returns by another path, among them passing
    // through two renderers, where the volume to restore is the local one and not that of the
    // first renderer, and a failed connection, which also ends on the local output.
    const std::vector<Case> cases = {
        {"a device at 1.0, back", [&] { network("a", 1.0); }, [&] { h.player->stopAirPlay(); }},
        {"a device at 1.0, a local device chosen", [&] { network("a", 1.0); },
         [&] { h.player->setDeviceUID(h.player->deviceUID()); }},
        {"AirPlay turned up to 0.9, back",
         [&] {
             h.player->startAirPlay();
             h.player->vol().setVolume(0.9);
         },
         [&] { h.player->stopAirPlay(); }},
        {"AirPlay, then a device at 0.4, back",
         [&] {
             h.player->startAirPlay();
             network("a", 0.4);
         },
         [&] { h.player->stopAirPlay(); }},
        {"a device at 1.0, then one that cannot connect", [&] { network("a", 1.0); },
         [&] { network("b", 0.2, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before SetUp, so that the setting is there when the player starts.
        h.settings->set("volumeMode", std::string("digital"));
        SetUp();
        h.player->vol().setVolume(0.6);
        c.away();
        // Makes sure that the volume did change while away; otherwise the check for 0.6 below
        // would pass without anything having been restored.
        EXPECT_NE(h.player->vol().volume(), 0.6);
        c.back();
        EXPECT_EQ(h.player->renderer(), nullptr);
        EXPECT_DOUBLE_EQ(h.player->vol().volume(), 0.6);
        ASSERT_FALSE(h.engine->volumes.empty());
        // The engine, too, gets the square: 0.6 shown is 0.36 sent.
        EXPECT_FLOAT_EQ(h.engine->volumes.back().first, 0.36f);
    }

    SCOPED_TRACE("quitting on a device at 1.0");
    SetUp();
    h.player->vol().setVolume(0.6);
    network("a", 1.0);
    // Lets actions due within a second run while the device is still at 1.0, then quits. The
    // stored volume must be the local 0.6 even so, as the next start reads it.
    h.clock.advance(1);
    h.player->runDueActions();
    h.player->shutdown();
    EXPECT_DOUBLE_EQ(PlayerKeys::volume.read(*h.settings), 0.6);
}

// Choosing the device that is already current is still a choice: it leaves the renderer and
// resumes locally at the renderer's position.
TEST_F(HandoverTest, ChoosingALocalDeviceEndsExternalOutput) {
    playOn(Output::airPlay, PlayerHarness::playing(7, 61));
    h.player->setDeviceUID(h.player->deviceUID());
    EXPECT_EQ(h.player->renderer(), nullptr);
    EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::play(7, 61)});
}

// The local device's volume is read and applied after the renderer is let
// go: the speaker that is being left must not jump to the local level.
TEST_F(HandoverTest, ChoosingALocalDeviceSendsTheOutgoingRendererNoVolume) {
    for (const Output on : {Output::airPlay, Output::network}) {
        SetUp();
        playOn(on, PlayerHarness::playing(7, 61));
        // A network fake forwards its calls to its log, so both outputs can be checked through the
        // same type.
        RecordingRenderer& outgoing = on == Output::airPlay ? *airPlay : made.back()->log;
        // The hand-over to the renderer sent it a volume, which must not be taken for one sent on
        // leaving.
        outgoing.calls.clear();
        h.player->setDeviceUID(h.player->deviceUID());
        EXPECT_EQ(h.player->renderer(), nullptr);
        for (const auto& call : outgoing.calls)
            EXPECT_FALSE(std::holds_alternative<RecordingRenderer::SetVolume>(call)) << (on == Output::airPlay);
        EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::play(7, 61)});
    }
}

// The player cannot stop the fake from completing later. A success that comes after the cancel
// must shut its renderer down and leave the player without one.
TEST_F(HandoverTest, ChoosingALocalDeviceCancelsAConnectionUnderWay) {
    playOn(Output::airPlay, PlayerHarness::playing(1, 20));
    h.player->startNetwork(device("b", "Salón"));
    h.player->setDeviceUID(h.player->deviceUID());
    EXPECT_FALSE(h.player->connectingNetwork());
    made.back()->finish(true);
    EXPECT_TRUE(made.back()->shutDown());
    EXPECT_EQ(h.player->renderer(), nullptr);
}

TEST_F(HandoverTest, StopAirPlayCancelsAConnectionUnderWay) {
    playOn(Output::airPlay, PlayerHarness::playing(1, 20));
    h.player->startNetwork(device("b", "Salón"));
    h.player->stopAirPlay();
    EXPECT_FALSE(h.player->connectingNetwork());
    // The position was AirPlay's, taken over when the connection began, and goes to the engine at
    // once. The same list is expected again after the late success: playback is neither stopped
    // nor started a second time.
    EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::play(1, 20)});
    made.back()->finish(true);
    EXPECT_TRUE(made.back()->shutDown());
    EXPECT_EQ(h.player->renderer(), nullptr);
    EXPECT_EQ(h.engine->commands, std::vector<CoreCommand>{C::play(1, 20)});
}

// The callback is still held by the renderer when the player is destroyed. It must then do without
// the player and yet shut the renderer down, or the connection would stay open with no owner.
TEST_F(HandoverTest, AConnectionOutlivingThePlayerIsShutDown) {
    h.player->startNetwork(device("b", "Salón"));
    h.player.reset();
    made.back()->finish(true);
    EXPECT_TRUE(made.back()->shutDown());
}

// Uses a harness of its own, without the fixture's makeNetworkRenderer, so no fake stands in for
// the device. The refusal comes within startNetwork: the error is there at once and no connection
// is left pending.
TEST(HandoverWithoutNetworkOutputs, AnUnusableDeviceIsReportedAndLocalPlaybackGoesOn) {
    PlayerHarness h;
    h.start();
    h.player->play(test::numberedTracks(3), 0);
    h.engine->commands.clear();
    h.engine->next = PlayerHarness::playing(0, 12);
    // A Chromecast announced without a usable port cannot be played to.
    NetworkDevice cast = device("cast", "Cocina");
    cast.port = 0;
    h.player->startNetwork(cast);
    EXPECT_EQ(h.player->lastError(), Loc::translate("No se pudo usar %@.", {cast.name}));
    EXPECT_FALSE(h.player->connectingNetwork());
    EXPECT_EQ(h.player->renderer(), nullptr);
    EXPECT_TRUE(h.engine->commands.empty());
}

// A player with the program's own AirPlay renderer, played on a network
// renderer (and handed back), or on AirPlay, then ended as main() ends it:
// how many AirPlay player threads ran before that end, and how many are left.
int airPlayThreadsAtQuit(bool chooseAirPlay) {
    // Declared before the harness, so that it is destroyed after it: the hook below keeps a
    // reference to this vector.
    std::vector<std::shared_ptr<FakeNetworkRenderer>> made;
    PlayerHarness h;
    h.makeNetworkRenderer = [&made](const NetworkDevice&) {
        made.push_back(std::make_shared<FakeNetworkRenderer>());
        return made.back();
    };
    h.start();
    h.player->play(test::numberedTracks(3), 0);
    if (chooseAirPlay) {
        h.player->startAirPlay();
    } else {
        h.player->startNetwork(device("first", "Cocina"));
        made.back()->finish(true);
        made.back()->log.nextStatus = PlayerHarness::playing(1, 5);
        // Lets the player take in the renderer's status before it is asked about its output and
        // sent back.
        h.player->tick();
        // As the output views and the API ask while it plays there.
        std::printf("on the renderer: on AirPlay %d\n", int(h.player->onAirPlay()));
        h.player->stopAirPlay();
    }
    h.player->tick();
    // The test looks for this wording exactly, so both must change together. The line printed
    // earlier, on the renderer, has no thread count and cannot be mistaken for it.
    std::printf("on AirPlay %d, threads %d\n", int(h.player->onAirPlay()), test::threadsNamed("Quavel.airplay"));
    AirPlayRenderer::endAtQuit();
    std::printf("left %d\n", test::threadsNamed("Quavel.airplay"));
    // Output to a pipe is commonly buffered in full; flushing here gets the lines out however the
    // process ends afterwards.
    std::fflush(stdout);
    return 0;
}

// The names given here are the strings the test below passes to runQuitting.
QUAVEL_QUITTING_CHILD(NetworkRendererQuits) { return airPlayThreadsAtQuit(false); }
QUAVEL_QUITTING_CHILD(AirPlayQuits) { return airPlayThreadsAtQuit(true); }

// The AirPlay output's player and its thread are made only when AirPlay is
// chosen, and the quit ends that thread before main returns. Before, choosing
// a UPnP or Cast renderer made it, and its thread ran on past main.
TEST(AirPlayAtQuit, ItsThreadRunsOnlyOnceChosenAndEndsWithTheQuit) {
    // `before` is the text expected from the child ahead of endAtQuit. After a network renderer
    // and back it shows no thread at all, even though onAirPlay was asked meanwhile.
    struct Case {
        const char* child;
        const char* before;
    };
    for (const Case& c : {Case{"NetworkRendererQuits", "on AirPlay 0, threads 0"},
                          Case{"AirPlayQuits", "on AirPlay 1, threads 1"}}) {
        SCOPED_TRACE(c.child);
        const test::QuitOutcome quit = test::runQuitting(c.child);
        // A child that did not end has failed already, and its output may be cut short, so the
        // texts are compared only after this.
        ASSERT_TRUE(quit.ended) << quit.out;
        EXPECT_NE(quit.out.find(c.before), std::string::npos) << quit.out;
        EXPECT_NE(quit.out.find("left 0"), std::string::npos) << quit.out;
    }
}

}  // namespace
}  // namespace quavel
