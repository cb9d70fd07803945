#include <gtest/gtest.h>

#include <utility>

#include "PlayerHarness.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using test::PlayerHarness;
using C = CoreCommand;

std::vector<std::string> names(const std::vector<AudioDevice>& list) {
    std::vector<std::string> out;
    for (const AudioDevice& d : list) out.push_back(d.name);
    return out;
}

TEST(PlayerDevices, SortedByNameIgnoringCaseKeepingTheSystemOrderOfEquals) {
    for (bool upperFirst : {true, false}) {
        PlayerHarness h;
        h.backend.add(test::device("u:b", "b"));
        h.backend.add(test::device(upperFirst ? "u:A" : "u:a", upperFirst ? "A" : "a"));
        h.backend.add(test::device(upperFirst ? "u:a" : "u:A", upperFirst ? "a" : "A"));
        h.start();
        EXPECT_EQ(names(h.player->devices()),
                  upperFirst ? (std::vector<std::string>{"A", "a", "b"}) : (std::vector<std::string>{"a", "A", "b"}));
    }
}

TEST(PlayerDevices, StartUpWithoutAPreferenceMakesTheChoicePreferred) {
    PlayerHarness h;
    h.backend.add(test::device("hw:CARD=X,DEV=0", "Tarjeta"));
    h.backend.add(test::device("default", "Predeterminado"));
    h.start();
    EXPECT_EQ(h.player->deviceUID(), "default");
    EXPECT_EQ(h.settings->string("preferredDeviceUID"), "default");
    EXPECT_FALSE(h.player->autoFallback());
    EXPECT_EQ(h.engine->configs.back().device->uid, "default");
}

TEST(PlayerDevices, AMissingPreferredDeviceIsReturnedToWhenItAppearsWhileStopped) {
    PlayerHarness h;
    h.settings->set("preferredDeviceUID", "usb-dac");
    h.settings->set("deviceUID", "usb-dac");
    h.backend.add(test::device("hw:CARD=PCH,DEV=0", "Interna"));
    h.start();
    EXPECT_EQ(h.player->deviceUID(), "hw:CARD=PCH,DEV=0");  // no "default": the first listed
    EXPECT_TRUE(h.player->autoFallback());
    EXPECT_EQ(h.settings->string("preferredDeviceUID"), "usb-dac");

    h.backend.add(test::device("usb-dac", "DAC"));
    h.events->onChange();
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    EXPECT_FALSE(h.player->autoFallback());
    EXPECT_EQ(h.engine->configs.back().device->uid, "usb-dac");
    // The engine is told the device chosen, not left to find it in the configuration.
    ASSERT_FALSE(h.engine->chosen.empty());
    ASSERT_TRUE(h.engine->chosen.back());
    EXPECT_EQ(h.engine->chosen.back()->uid, "usb-dac");
}

// A listing the test answers when it wants, as the one off the main thread
// answers once the devices were probed.
class HeldListing : public DeviceListing {
public:
    explicit HeldListing(DeviceBackend& backend) : backend_(backend) {}
    void request(Listed listed) override { asked_.push_back(std::move(listed)); }
    void request(Listed listed, Ahead ahead) override {
        ahead_.push_back(std::move(ahead));
        request(std::move(listed));
    }
    // The devices asked for first, each alone, the whole list still under way.
    void answerFirst() {
        for (Ahead& ahead : ahead_)
            if (ahead.chosen && !ahead.uid.empty())
                if (const auto device = backend_.outputDevice(ahead.uid)) std::exchange(ahead.chosen, nullptr)({*device});
    }
    // The list shown meanwhile: `devices`.
    void answerMeanwhile(const std::vector<AudioDevice>& devices) {
        for (Ahead& ahead : ahead_)
            if (ahead.meanwhile) std::exchange(ahead.meanwhile, nullptr)(devices);
    }
    void answer() {
        answerFirst();
        ahead_.clear();
        const std::vector<AudioDevice> list = backend_.outputDevices();
        for (const Listed& listed : std::exchange(asked_, {})) listed(list);
    }

private:
    DeviceBackend& backend_;
    std::vector<Listed> asked_;
    std::vector<Ahead> ahead_;
};

// Starts the player with "usb-dac" chosen before, beside the default output,
// its listings held by `listing`.
void startOnAUsbDac(PlayerHarness& h, HeldListing& listing) {
    h.heldListing = &listing;
    h.settings->set("deviceUID", "usb-dac");
    h.backend.add(test::device("default", "Predeterminado"));
    h.backend.add(test::device("usb-dac", "DAC USB"));
    h.start();
}

// Until the first listing comes nothing is listed or chosen, and the engine's
// commands wait for it: they reach the engine after its device. Later, the
// list shown stands until the next listing comes.
TEST(PlayerDevices, TheChoiceAtStartUpAndTheCommandsWaitForTheFirstListing) {
    PlayerHarness h;
    HeldListing listing(h.backend);
    startOnAUsbDac(h, listing);
    EXPECT_TRUE(h.player->devices().empty());
    EXPECT_FALSE(h.player->currentDevice());
    const auto tracks = test::numberedTracks(3, 300);
    h.player->play(tracks, 1);
    EXPECT_TRUE(h.engine->commands.empty());

    listing.answer();
    EXPECT_EQ(names(h.player->devices()), (std::vector<std::string>{"DAC USB", "Predeterminado"}));
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(1, 0)}));
    EXPECT_EQ(h.engine->configs.back().device->uid, "usb-dac");

    h.backend.add(test::device("hdmi", "HDMI"));
    h.events->onChange();
    EXPECT_EQ(h.player->devices().size(), 2u);
    listing.answer();
    EXPECT_EQ(names(h.player->devices()), (std::vector<std::string>{"DAC USB", "HDMI", "Predeterminado"}));
}

// At launch the devices that need no sound server show at once, read before
// any server is asked: stopped servers, whose probes wait seconds each, no
// longer leave the list empty meanwhile. No choice is made on that list: the
// commands still wait for the device chosen before, and the whole list takes
// its place when it comes.
TEST(PlayerDevices, AtStartUpTheDevicesThatNeedNoServerShowWhileTheServersAreAsked) {
    PlayerHarness h;
    HeldListing listing(h.backend);
    startOnAUsbDac(h, listing);
    h.player->play(test::numberedTracks(3, 300), 1);
    listing.answerMeanwhile({test::device("hdmi", "HDMI"), test::device("default", "Predeterminado")});
    EXPECT_EQ(names(h.player->devices()), (std::vector<std::string>{"HDMI", "Predeterminado"}));
    EXPECT_TRUE(h.engine->commands.empty());

    listing.answer();
    EXPECT_EQ(names(h.player->devices()), (std::vector<std::string>{"DAC USB", "Predeterminado"}));
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(1, 0)}));
}

// At launch the device chosen before is read first: the commands waiting go
// to it as soon as it is listed, the others still probed (a sound server that
// stopped holds each probe of its devices for seconds), and meanwhile the
// status says that the output is waited for. Before, every command waited for
// the whole list, 2 s per stopped server, and nothing said so.
TEST(PlayerDevices, TheCommandsAtStartUpGoToTheDeviceChosenOnceItIsListedAndTheWaitIsSaid) {
    test::ScopedLanguage spanish{"es"};
    PlayerHarness h;
    HeldListing listing(h.backend);
    startOnAUsbDac(h, listing);
    const auto tracks = test::numberedTracks(3, 300);
    h.player->play(tracks, 1);
    EXPECT_TRUE(h.engine->commands.empty());
    h.tick(CoreStatus{});
    h.clock.advance(0.2);
    h.tick(CoreStatus{});
    EXPECT_TRUE(h.player->live().status().awaitingDevice);
    EXPECT_EQ(h.player->live().status().loading, "Esperando a la salida «usb-dac»…");

    listing.answerFirst();
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    ASSERT_TRUE(h.player->currentDevice());
    EXPECT_EQ(h.player->currentDevice()->name, "DAC USB");
    // The list shown is never a part of it: a device not yet read is not gone.
    EXPECT_TRUE(h.player->devices().empty());
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(1, 0)}));
    ASSERT_TRUE(h.engine->configs.back().device);
    EXPECT_EQ(h.engine->configs.back().device->uid, "usb-dac");
    h.clock.advance(0.1);
    h.tick(CoreStatus{});
    EXPECT_FALSE(h.player->live().status().awaitingDevice);
    EXPECT_FALSE(h.player->live().status().loading);

    // The whole list follows as a change of the system's devices.
    listing.answer();
    EXPECT_EQ(names(h.player->devices()), (std::vector<std::string>{"DAC USB", "Predeterminado"}));
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(1, 0)}));
}

// While the engine waits on the output, the window and the API's status say
// so once it waited a tenth of a second, and the moment between a call given
// up and the wait it starts, nothing heard, is no end of it. Before, the
// words went for that moment (up to 0.14 s on a stopped server), and a look
// then found nothing said.
TEST(PlayerDevices, TheWaitForTheOutputIsSaidThroughTheMomentBetweenACallGivenUpAndTheWait) {
    test::ScopedLanguage spanish{"es"};
    PlayerHarness h;
    h.settings->set("deviceUID", "usb-dac");
    h.backend.add(test::device("usb-dac", "DAC USB"));
    h.start();
    h.player->play(test::numberedTracks(2, 300), 0);
    CoreStatus waiting;
    waiting.awaitingDevice = true;
    const CoreStatus between;  // the call given up, the wait not begun
    const std::optional<std::string> said = "Esperando a la salida «DAC USB»…";
    struct Step {
        double after;  // seconds since the last
        CoreStatus engine;
        std::optional<std::string> shown;
    };
    const Step steps[] = {
        {0, waiting, std::nullopt},
        {0.05, waiting, std::nullopt},
        {0.1, waiting, said},
        {0.05, between, said},
        {0.05, waiting, said},
        {0.05, between, said},
        {0.05, between, said},
        {0.05, between, std::nullopt},  // a tenth of a second without a wait: over
        {0.05, waiting, std::nullopt},
        {0.15, waiting, said},
        {0.05, PlayerHarness::playing(0, 0.1), std::nullopt},  // heard: over at once
    };
    int n = 0;
    for (const Step& step : steps) {
        h.clock.advance(step.after);
        h.tick(step.engine);
        EXPECT_EQ(h.player->live().status().loading, step.shown) << "step " << n;
        ++n;
    }
}

class DeviceLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.backend.add(test::device("default", "Predeterminado"));
        h.backend.add(test::device("usb-dac", "DAC USB"));
        h.settings->set("deviceUID", "usb-dac");
        h.start();
        ASSERT_EQ(h.player->deviceUID(), "usb-dac");
        tracks = test::numberedTracks(4, 300);
        h.player->play(tracks, 2);
    }
    // The output has entry 2 loaded at `position`.
    void loaded(double position, bool paused) {
        CoreStatus s = PlayerHarness::playing(2, position, paused);
        h.tick(s);
        h.tick(s);
        h.engine->commands.clear();
    }
    void unplug() {
        h.unplug("usb-dac");
        h.events->onChange();
    }
    void replug() {
        h.backend.add(test::device("usb-dac", "DAC USB"));
        h.events->onChange();
    }
    test::ScopedLanguage spanish{"es"};
    PlayerHarness h;
    std::vector<Track> tracks;
};

TEST_F(DeviceLossTest, LossWhilePlayingPausesAndTheReturnResumesAfterADelay) {
    loaded(90, false);
    unplug();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::stop()}));
    EXPECT_EQ(h.player->resumePoint(), (std::pair<int, double>{2, 88}));
    ASSERT_TRUE(h.player->waitingDevice().has_value());
    EXPECT_EQ(h.player->waitingDevice()->first, "usb-dac");
    EXPECT_EQ(h.player->lastError(),
              "Se ha desconectado «DAC USB». Quavel se ha pausado en 1:30 y seguirá sola cuando vuelva.");
    EXPECT_EQ(h.settings->number("queuePosition"), 88);
    EXPECT_EQ(h.player->deviceUID(), "usb-dac");
    EXPECT_FALSE(h.engine->configs.back().device.has_value());
    h.engine->next = CoreStatus{};
    h.tick(CoreStatus{});
    EXPECT_TRUE(h.engine->commands.size() == 1);  // the stop does not count as an ending

    h.clock.advance(600);
    replug();
    EXPECT_FALSE(h.player->lastError().has_value());
    EXPECT_FALSE(h.player->waitingDevice().has_value());
    h.clock.advance(1.4);
    h.player->runDueActions();
    EXPECT_EQ(h.engine->commands.size(), 1u);
    h.clock.advance(0.2);
    h.player->runDueActions();
    EXPECT_EQ(h.engine->commands.back(), C::play(2, 88));
}

TEST_F(DeviceLossTest, AReturnAfterAnHourDoesNotResume) {
    loaded(90, false);
    unplug();
    h.clock.advance(3601);
    replug();
    h.clock.advance(2);
    h.player->runDueActions();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::stop()}));
    EXPECT_TRUE(h.player->lastError().has_value());
}

TEST_F(DeviceLossTest, LossWhilePausedAsksForPlay) {
    loaded(90, true);
    unplug();
    EXPECT_EQ(h.player->resumePoint(), (std::pair<int, double>{2, 88}));
    EXPECT_FALSE(h.player->waitingDevice().has_value());
    EXPECT_EQ(h.player->lastError(), "Se ha desconectado «DAC USB». Al volver, pulsa reproducir y seguirá donde estaba.");
}

TEST_F(DeviceLossTest, TheMessageIsTranslated) {
    test::ScopedLanguage english("en");
    loaded(90, false);
    unplug();
    EXPECT_EQ(h.player->lastError(), "“DAC USB” was disconnected. Quavel paused at 1:30 and will go on by itself when it is back.");
}

TEST_F(DeviceLossTest, LossInTheFirstSecondsResumesFromTheStart) {
    loaded(1, false);
    unplug();
    EXPECT_EQ(h.player->resumePoint(), (std::pair<int, double>{2, 0}));
}

TEST_F(DeviceLossTest, LossWhileStoppedOnlyRefreshesTheList) {
    h.tick(CoreStatus{});
    h.tick(CoreStatus{});
    h.engine->commands.clear();
    const size_t configs = h.engine->configs.size();
    unplug();
    EXPECT_TRUE(h.engine->commands.empty());
    EXPECT_FALSE(h.player->lastError().has_value());
    EXPECT_EQ(h.player->devices().size(), 1u);
    EXPECT_GT(h.engine->configs.size(), configs);
}

TEST_F(DeviceLossTest, ChoosingAnotherDeviceStopsTheWait) {
    loaded(90, false);
    unplug();
    h.player->setDeviceUID("default");
    EXPECT_FALSE(h.player->waitingDevice().has_value());
    replug();
    h.clock.advance(2);
    h.player->runDueActions();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::stop()}));
}

TEST_F(DeviceLossTest, PlayPressedBeforeTheDelayIsNotRepeated) {
    loaded(90, false);
    unplug();
    h.tick(CoreStatus{});
    replug();
    h.player->togglePlay();
    h.tick(PlayerHarness::playing(2, 88));
    h.clock.advance(2);
    h.player->runDueActions();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::stop(), C::play(2, 88)}));
}

TEST_F(DeviceLossTest, WithARendererTheLocalLossChangesNothing) {
    auto renderer = std::make_shared<test::RecordingRenderer>();
    h.player->setRenderer(renderer);
    h.engine->commands.clear();
    renderer->nextStatus = PlayerHarness::playing(2, 90);
    h.player->tick();
    unplug();
    EXPECT_TRUE(h.engine->commands.empty());
    EXPECT_TRUE(renderer->commands().empty());
    EXPECT_FALSE(h.player->lastError().has_value());
    EXPECT_EQ(h.player->devices().size(), 1u);
}

}  // namespace
}  // namespace quavel
