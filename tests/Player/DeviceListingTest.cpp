// The device list is read off the main thread: requests made while a listing
// runs are answered by one listing after it, and a sound server that stopped
// answering (stopped where it was, and not yet known not to answer) holds the
// main loop neither at launch nor at a hot-plug, where the listing's 2 s probe
// of its device froze the windows as long. Nor does a card's mixer that does
// not answer, or a device the newest listing dropped, which the main thread
// once listed the devices again to look up.

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/DeviceBackend.h"
#include "Engine/DeviceLayer.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/BoundedCalls.h"
#include "Platform/MainLoop.h"
#include "Platform/QueueTask.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Player/PlayerKeys.h"
#include "Player/QueuedDeviceListing.h"
#include "PlayerHarness.h"
#include "support/AlsaCaptureDevices.h"
#include "support/PrivatePulse.h"
#include "support/QuittingProcess.h"
#include "support/RealPlayerStores.h"

namespace quavel {
namespace {

std::vector<std::string> uids(const std::vector<AudioDevice>& list) {
    std::vector<std::string> out;
    for (const AudioDevice& d : list) out.push_back(d.uid);
    return out;
}

bool lists(const std::vector<AudioDevice>& list, const std::string& uid) {
    const auto all = uids(list);
    return std::find(all.begin(), all.end(), uid) != all.end();
}

// A fake backend whose listings wait, once read, until the test lets them go.
class HeldBackend : public test::FakeDeviceBackend {
public:
    std::vector<AudioDevice> outputDevices() override {
        auto list = FakeDeviceBackend::outputDevices();
        ++listings;
        std::unique_lock lock(heldMutex);
        heldChanged.wait(lock, [this] { return !held; });
        return list;
    }
    void letGo() {
        {
            std::lock_guard lock(heldMutex);
            held = false;
        }
        heldChanged.notify_all();
    }
    std::atomic<int> listings{0};

private:
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    bool held = true;  // guarded by heldMutex
};

TEST(QueuedDeviceListing, RequestsMadeWhileAListingRunsAreAnsweredTogetherByOneMore) {
    HeldBackend backend;
    backend.add(test::device("a", "A"));
    std::vector<std::pair<std::string, std::vector<std::string>>> answers;  // main thread
    bool offMain = false;
    auto answer = [&](const std::string& name) {
        return [&, name](std::vector<AudioDevice> list) {
            offMain = offMain || !MainLoop::isMainThread();
            answers.emplace_back(name, uids(list));
        };
    };
    {
        QueuedDeviceListing listing(backend);
        listing.request(answer("first"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.listings == 1; }, 10000));  // read, held
        backend.add(test::device("b", "B"));
        listing.request(answer("second"));
        listing.request(answer("third"));
        backend.letGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 10000));
    }
    EXPECT_EQ(backend.listings, 2);
    using Answer = std::pair<std::string, std::vector<std::string>>;
    EXPECT_EQ(answers, (std::vector<Answer>{{"first", {"a"}}, {"second", {"a", "b"}}, {"third", {"a", "b"}}}));
    EXPECT_FALSE(offMain);
}

// The waits these tests guard against hold the main loop 1 s (a card's mixer)
// or 2 s (a stopped server's probe); a loaded machine alone makes it answer
// late by a fifth of a second now and then, never by half of that second.
constexpr double kLagWithoutAWait = 0.5;

// How long the main loop takes to answer: a thread posts to it every 10 ms;
// the longest wait, a post not answered yet included.
class MainLoopAnswer {
public:
    using Clock = std::chrono::steady_clock;
    MainLoopAnswer() : thread_([this] { run(); }) {}
    ~MainLoopAnswer() {
        stop_ = true;
        thread_.join();
    }
    MainLoopAnswer(const MainLoopAnswer&) = delete;
    MainLoopAnswer& operator=(const MainLoopAnswer&) = delete;
    double longest() const {
        const Clock::rep asked = seen_->asked;
        return std::max(seen_->longest.load(), asked ? waitedSince(asked) : 0.0);
    }

private:
    // Shared with the posts, which may be answered after the watch ended.
    struct Seen {
        std::atomic<double> longest{0};
        std::atomic<Clock::rep> asked{0};  // when the post not answered yet was made; 0 when none
    };
    static double waitedSince(Clock::rep asked) {
        return std::chrono::duration<double>(Clock::now() - Clock::time_point(Clock::duration(asked))).count();
    }
    void run() {
        while (!stop_) {
            auto answered = std::make_shared<std::promise<void>>();
            std::future<void> done = answered->get_future();
            const Clock::rep asked = Clock::now().time_since_epoch().count();
            seen_->asked = asked;
            MainLoop::post([seen = seen_, asked, answered] {
                seen->longest = std::max(seen->longest.load(), waitedSince(asked));
                seen->asked = 0;
                answered->set_value();
            });
            while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready && !stop_) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(PlayerDeviceListing, AStoppedServerHoldsTheMainLoopNeitherAtLaunchNorAtAHotPlug) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDevice("quavelstopped", pulse.server(), "nul", "Quavel stopped server");
    test::writeNullDevice("quavelnull");
    BoundedCalls& server = AlsaPcm::callsOf("quavelstopped");
    test::RealPlayerStores stores(test::makeTempDir("listing"));
    stores.settings.set("deviceUID", "quavelnull");
    PlayerParts parts = stores.playerParts(false);
    parts.engine = std::make_unique<test::FakeEngine>();
    auto events = std::make_unique<test::FakeDeviceEvents>();
    test::FakeDeviceEvents& hotPlug = *events;
    parts.deviceEvents = std::move(events);

    // Stopped while nothing plays on it: nothing knows yet that it does not answer.
    pulse.freeze(true);
    std::unique_ptr<Player> player;
    double launch = 0;
    {
        const MainLoopAnswer answer;
        player = std::make_unique<Player>(std::move(parts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.underWay() > 0; }, 10000));  // its probe waits
        // The device chosen before is read first, and chosen while the probe
        // waits; those that need no server are listed meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->currentDevice().has_value(); }, 1000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return lists(player->devices(), "quavelnull"); }, 1000));
        EXPECT_TRUE(server.answering()) << "the list waited for the server's probe";
        // The probe is given up, and the whole list follows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.answering(); }, 20000));
        launch = answer.longest();
    }
    EXPECT_EQ(player->currentDevice()->uid, "quavelnull");

    // It answers again, and stops again before a device is plugged in.
    pulse.freeze(false);
    ASSERT_EQ(server.drain(20), 0u);
    AlsaPcm::open("quavelstopped", false, true);
    ASSERT_TRUE(server.answering());
    pulse.freeze(true);
    test::writeNullDevice("quavelplugged");
    double hotPlugged = 0;
    {
        const MainLoopAnswer answer;
        hotPlug.onChange();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.underWay() > 0; }, 10000));
        EXPECT_FALSE(lists(player->devices(), "quavelplugged"));  // the list shown stands meanwhile
        EXPECT_TRUE(lists(player->devices(), "quavelnull"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return lists(player->devices(), "quavelplugged"); }, 20000));
        hotPlugged = answer.longest();
    }
    pulse.freeze(false);
    std::printf("The main loop answered within %.3f s at launch, %.3f s at the hot-plug\n", launch, hotPlugged);
    // Before: 2.0 s each, the probe's wait.
    EXPECT_LT(launch, kLagWithoutAWait);
    EXPECT_LT(hotPlugged, kLagWithoutAWait);
    EXPECT_EQ(server.drain(20), 0u);
}

// A fake whose volume controls (a card's mixer) answer only once the test
// lets them, or after a second; it counts the calls made on the main thread.
class HangingMixer : public test::FakeDeviceBackend {
public:
    std::vector<uint32_t> volumeElements(uint32_t id) override {
        hang();
        return FakeDeviceBackend::volumeElements(id);
    }
    std::optional<float> readVolume(uint32_t id, uint32_t element) override {
        hang();
        return FakeDeviceBackend::readVolume(id, element);
    }
    bool writeVolume(uint32_t id, uint32_t element, float v) override {
        hang();
        return FakeDeviceBackend::writeVolume(id, element, v);
    }
    void hold() {
        std::lock_guard lock(gate_);
        held_ = true;
        entered_ = false;
    }
    void letGo() {
        {
            std::lock_guard lock(gate_);
            held_ = false;
        }
        opened_.notify_all();
    }
    bool entered() {
        std::lock_guard lock(gate_);
        return entered_;
    }
    std::atomic<int> onMainThread{0};

private:
    void hang() {
        if (MainLoop::isMainThread()) ++onMainThread;
        std::unique_lock lock(gate_);
        entered_ = true;
        opened_.wait_for(lock, std::chrono::seconds(1), [this] { return !held_; });
    }
    std::mutex gate_;
    std::condition_variable opened_;
    bool held_ = false;     // guarded by gate_
    bool entered_ = false;  // guarded by gate_: a call came since hold()
};

TEST(PlayerDeviceListing, ACardMixerThatDoesNotAnswerHoldsTheMainLoopNeitherAtLaunchNorAtAChoice) {
    HangingMixer backend;
    for (const auto& [uid, level] : {std::pair{"card", 0.4f}, std::pair{"other", 0.7f}}) {
        const uint32_t id = backend.add(test::device(uid, uid));
        backend.device(id).hasVolume = true;
        backend.device(id).volume = level;
    }
    HardwareVolumeWriter writer(backend);
    test::RealPlayerStores stores(test::makeTempDir("mixer"));
    stores.settings.set("deviceUID", "card");
    stores.settings.set("volume", 0.6);
    stores.settings.set("volumeMode", std::string(rawValue(VolumeMode::device)));
    PlayerParts parts = stores.playerParts(false);
    parts.engine = std::make_unique<test::FakeEngine>();
    parts.devices = &backend;
    parts.volumeWriter = &writer;

    backend.hold();
    std::unique_ptr<Player> player;
    double launch = 0;
    {
        const MainLoopAnswer answer;
        player = std::make_unique<Player>(std::move(parts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentDevice().has_value() && backend.entered(); }, 10000));
        launch = answer.longest();
    }
    backend.letGo();
    // Once the mixer answers, it is given the volume the program was left at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->hasHardwareVolume(); }, 10000));
    writer.waitIdle();
    EXPECT_EQ(backend.device(deviceIdForUid("card")).volume, 0.6f);

    backend.hold();
    double chosen = 0;
    {
        const MainLoopAnswer answer;
        player->setDeviceUID("other");
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.entered(); }, 10000));
        player->vol().setVolume(0.5);
        chosen = answer.longest();
    }
    backend.letGo();
    // A move made while the mixer was read goes to the device: the control keeps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->hasHardwareVolume(); }, 10000));
    writer.waitIdle();
    EXPECT_EQ(player->vol().volume(), 0.5);
    EXPECT_EQ(backend.device(deviceIdForUid("other")).volume, 0.5f);
    std::printf("The main loop answered within %.3f s at launch, %.3f s at a choice\n", launch, chosen);
    // Before: a second each, the mixer's wait, on the main thread.
    EXPECT_LT(launch, kLagWithoutAWait);
    EXPECT_LT(chosen, kLagWithoutAWait);
    EXPECT_EQ(backend.onMainThread, 0);
}

// A device the newest listing dropped, still shown until that listing reaches
// the main thread: looking it up (its volume control, its rate, choosing it)
// lists nothing on the main thread, where a stopped server's probe waited 2 s.
TEST(PlayerDeviceListing, ADeviceTheNewestListingDroppedIsNotListedAgainOnTheMainThread) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    const std::string recordings = test::makeTempDir("dropped");
    test::writeCaptureDevices(recordings);
    test::writePulseDevice("quavelstopped", pulse.server(), "nul", "Quavel stopped server");
    test::writeNullDevice("quaveldropped");
    BoundedCalls& server = AlsaPcm::callsOf("quavelstopped");
    test::RealPlayerStores stores(test::makeTempDir("dropped"));
    stores.settings.set("deviceUID", "quaveldropped");
    stores.settings.set("volumeMode", std::string(rawValue(VolumeMode::device)));
    PlayerParts parts = stores.playerParts(false);
    parts.engine = std::make_unique<test::FakeEngine>();
    Player player(std::move(parts));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentDevice().has_value(); }, 20000));
    const uint32_t dropped = player.currentDevice()->id;
    ASSERT_EQ(player.currentDevice()->uid, "quaveldropped");

    // The listing's read has dropped it; its answer has not reached the main thread.
    test::writeCaptureDevices(recordings);
    test::writePulseDevice("quavelstopped", pulse.server(), "nul", "Quavel stopped server");
    std::thread([] { DeviceBackend::shared().outputDevices(); }).join();
    ASSERT_TRUE(server.answering());
    pulse.freeze(true);
    using Clock = std::chrono::steady_clock;
    auto took = [](const std::function<void()>& look) {
        const Clock::time_point begun = Clock::now();
        look();
        return std::chrono::duration<double>(Clock::now() - begun).count();
    };
    const double volume = took([&] { player.hasHardwareVolume(); });
    const double rate = took([&] { DeviceLayer::listedNominalRate(dropped); });
    const double choice = took([&] { player.setDeviceUID("quaveldropped"); });
    pulse.freeze(false);
    std::printf("Looked up on the main thread in %.3f s (volume control), %.3f s (rate), %.3f s (choice)\n", volume,
                rate, choice);
    // Before: 2.0 s, the stopped server's probe in a listing on the main thread.
    EXPECT_LT(volume, kLagWithoutAWait);
    EXPECT_LT(rate, kLagWithoutAWait);
    EXPECT_LT(choice, kLagWithoutAWait);
    HardwareVolumeWriter::shared().waitIdle();
    EXPECT_EQ(server.drain(20), 0u);
}

// Launched while a sound server is stopped, the device reached through it
// does not answer its probe and is left out of the list; the fallback plays
// meanwhile and the choice saved for it is kept. Once the server answers, the
// device is listed again at once and chosen again. Before, it stayed missing
// until a hot-plug, and choosing it gave "I can't find the output".
TEST(PlayerDeviceListing, ADeviceLeftOutWhileItsServerWasStoppedIsListedAndChosenOnceItAnswers) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDevice("quavelleftout", pulse.server(), "nul", "Quavel left out");
    test::writeNullDevice("quavelnull");
    BoundedCalls& server = AlsaPcm::callsOf("quavelleftout");
    test::RealPlayerStores stores(test::makeTempDir("leftout"));
    stores.settings.set("deviceUID", "quavelleftout");
    PlayerParts parts = stores.playerParts(false);
    parts.engine = std::make_unique<test::FakeEngine>();
    parts.deviceEvents = std::make_unique<test::FakeDeviceEvents>();  // no hot-plug comes

    pulse.freeze(true);
    Player player(std::move(parts));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentDevice().has_value(); }, 20000));
    EXPECT_FALSE(lists(player.devices(), "quavelleftout"));
    EXPECT_TRUE(lists(player.devices(), "quavelnull"));
    EXPECT_NE(player.currentDevice()->uid, "quavelleftout");
    EXPECT_EQ(PlayerKeys::preferredDeviceUID.stored(stores.settings), "quavelleftout");

    using Clock = std::chrono::steady_clock;
    pulse.freeze(false);
    const Clock::time_point answered = Clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(player.devices(), "quavelleftout"); }, 20000));
    const double listed = std::chrono::duration<double>(Clock::now() - answered).count();
    std::printf("Listed %.3f s after its server answered\n", listed);
    EXPECT_LT(listed, 2.0);
    ASSERT_TRUE(player.currentDevice());
    EXPECT_EQ(player.currentDevice()->uid, "quavelleftout");
    EXPECT_EQ(server.drain(20), 0u);
}

// The quitting program for the test below, in a process of its own: a
// listing waits on the probe of a stopped sound server's device when the
// listing is ended as main() ends it; it says how long that took and what is
// left, and returns, so that the exit handlers destroy the device table as
// the program's do.
QUAVEL_QUITTING_CHILD(DeviceListingQuits) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    if (!pulse.ready()) {
        std::printf("no server: %s\n", pulse.why().c_str());
        return 0;
    }
    test::writePulseDevice("quavelstopped", pulse.server(), "nul", "Quavel stopped server");
    BoundedCalls& server = AlsaPcm::callsOf("quavelstopped");
    pulse.freeze(true);
    DeviceListing::shared().request([](std::vector<AudioDevice>) { std::printf("answered\n"); });
    if (!QTest::qWaitFor([&] { return server.underWay() > 0; }, 10000)) std::printf("no probe came\n");
    const auto begun = std::chrono::steady_clock::now();
    DeviceListing::shared().stop();
    std::printf("took %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    std::string atWork;
    for (const std::string& queue : queuesAtWork()) atWork += " " + queue;
    std::printf("at work:%s\n", atWork.c_str());
    // The listing's thread is joined on a call of its own, as main() waits for.
    BoundedCalls::drainAtQuit();
    std::printf("left %d\n", test::threadsNamed("Quavel.devices"));
    std::fflush(stdout);
    QCoreApplication::processEvents();  // an answer posted would be handed on here
    return 0;
}

// A quit while a listing waits on a stopped server's device (a hot-plug with
// the server stopped, quit within 2 s) ends the listing: no thread of it is
// left to write into the device table, which the exit handlers destroy.
// Before, the listing went on into the end of the process, where it wrote
// into the freed table ("attempting double-free" under AddressSanitizer).
TEST(DeviceListingAtQuit, AListingUnderWayEndsWithTheQuitAndNoneRunsOnPastIt) {
    const test::QuitOutcome quit = test::runQuitting("DeviceListingQuits");
    const std::string& out = quit.out;
    if (out.find("not installed") != std::string::npos && !test::underCI()) GTEST_SKIP() << out;
    EXPECT_TRUE(quit.ended) << out;
    EXPECT_EQ(out.find("no server: "), std::string::npos) << out;
    EXPECT_EQ(out.find("no probe came"), std::string::npos) << out;
    EXPECT_NE(out.find("took "), std::string::npos) << out;
    EXPECT_NE(out.find("at work:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("left 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("answered"), std::string::npos) << out;
}

}  // namespace
}  // namespace quavel
