// A real UPnP renderer, gmediarender, in this program's own network
// namespace: found by an SSDP search, chosen as the player's output, fed from
// the media server and driven from the player. It plays into a null sink of a
// PulseAudio server of the test's own, a sink that takes audio at its own
// clock as a real one does (a fakesink would take it as fast as it comes and
// hide what a device does while it is still filling); what the sink plays is
// read back from its monitor, as a listener would hear it. The program runs as the first
// process of new user, network and process namespaces (tests/CMakeLists.txt),
// so the veth pair, the multicast route and every port are its own and no
// datagram reaches a real network.

#include <QProcess>
#include <QTest>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Network/CastBrowser.h"
#include "Network/MediaServer.h"
#include "Network/NetworkDiscovery.h"
#include "Network/UPnPRenderer.h"
#include "Network/UPnPSoap.h"
#include "Platform/Http.h"
#include "Records/Loc.h"
#include "API/endtoend/RunningQuavel.h"
#include "HeardClock.h"
#include "NamespaceNetwork.h"
#include "Player/PlayerHarness.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PrivatePulse.h"
#include "support/Tools.h"

namespace quavel {
namespace {

constexpr const char* kAddress = test::kNamespaceAddress;
constexpr const char* kRendererName = "Quavel Test Renderer";
constexpr int kTimeoutMs = 40000;
// The sound server's sink the renderer plays into.
const std::vector<std::string> kSpeakers{"load-module module-null-sink sink_name=speakers"};

class NoCasts : public CastBrowser {
public:
    void start(Changed) override {}
};

// What the device says of itself, asked directly.
struct DeviceState {
    std::string state, relTime, trackURI;
};

// An action sent to the device directly, as any control point may.
UPnPSoap::Reply call(const std::string& url, const std::string& action,
                     std::vector<std::pair<std::string, std::string>> args = {},
                     const std::string& service = "AVTransport") {
    Http::Request r;
    r.method = "POST";
    r.url = url;
    r.timeout = 6;
    r.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                 {"SOAPACTION", UPnPSoap::actionHeader(service, action)}};
    args.insert(args.begin(), {"InstanceID", "0"});
    if (service == "RenderingControl") args.insert(args.begin() + 1, {"Channel", "Master"});
    r.body = UPnPSoap::envelope(service, action, args);
    const Http::Response response = Http::shared().perform(r);
    return UPnPSoap::read(response.status, response.body);
}

// The device's mute and volume, asked directly.
std::pair<std::string, std::string> loudness(const std::string& rendering) {
    return {call(rendering, "GetMute", {}, "RenderingControl").values["CurrentMute"],
            call(rendering, "GetVolume", {}, "RenderingControl").values["CurrentVolume"]};
}

DeviceState ask(const std::string& avTransport) {
    auto transport = call(avTransport, "GetTransportInfo").values;
    auto position = call(avTransport, "GetPositionInfo").values;
    return {transport["CurrentTransportState"], position["RelTime"], position["TrackURI"]};
}

// A control point's way to the renderer that passes every request on but a
// Pause, which it takes and never answers (until the asker gives up): a
// renderer that never answers Pause, and so plays on.
class PauseNeverAnswered {
public:
    explicit PauseNeverAnswered(std::string renderer)
        : renderer_(std::move(renderer)), server_([this](const test::LocalHttpServer::Request& r) { return pass(r); }) {}

    // The device, its services reached through this.
    NetworkDevice reaching(NetworkDevice device) const {
        NetworkDevice::UPnP upnp = *device.upnp();
        const auto through = [&](std::string& url) { url = server_.url(url.substr(renderer_.size())); };
        EXPECT_EQ(upnp.avTransport.rfind(renderer_, 0), 0u) << upnp.avTransport;
        through(upnp.avTransport);
        if (upnp.rendering) through(*upnp.rendering);
        device.kind = upnp;
        return device;
    }
    // When each Pause came.
    std::vector<double> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    test::LocalHttpServer::Reply pass(const test::LocalHttpServer::Request& request) {
        const std::string action = request.header("SOAPACTION");
        if (action.find("#Pause\"") != std::string::npos) {
            std::lock_guard lock(mutex_);
            pauses_.push_back(test::HeardClock::now());
            return {"", true};
        }
        Http::Request r;
        r.method = request.method;
        r.url = renderer_ + request.target;
        r.timeout = 6;
        r.headers = {{"Content-Type", request.header("Content-Type")}, {"SOAPACTION", action}};
        r.body = request.body;
        const Http::Response answer = Http::shared().perform(r);
        return {test::LocalHttpServer::response(answer.status ? int(answer.status) : 502, answer.body,
                                                {{"Content-Type", "text/xml; charset=\"utf-8\""}})};
    }

    const std::string renderer_;  // "http://host:port"
    mutable std::mutex mutex_;
    std::vector<double> pauses_;  // guarded by mutex_
    test::LocalHttpServer server_;  // last: its thread ends before the rest goes
};

class UPnPEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::namespaceNetwork());
        dir = new std::string(test::makeTempDir("upnp"));
        // Tones whose pitch rises 100 Hz a second from 200 Hz: the pitch heard
        // names the point of the track heard.
        for (int i = 1; i <= 6; ++i) {
            const std::string path = *dir + "/" + std::to_string(i) + ".flac";
            const std::string seconds = std::to_string(duration(i));
            const std::string top = std::to_string(200 + 100 * duration(i));
            const test::ToolResult r = test::runTool(
                "sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", seconds, "sine", "200:" + top}, 60);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        pulse = new test::PrivatePulse(kSpeakers);
        ASSERT_TRUE(pulse->ready()) << "PulseAudio did not start";
        ASSERT_TRUE(startRenderer());
    }

    // The renderer's sound server can end by itself: beside a busy machine one
    // aborted on an assertion of its own, in its import of the renderer's
    // shared memory, and every case after met a renderer that never played.
    // Each case starts on a server and a renderer that run, and one the server
    // ended under fails, saying so: what it found was measured on a peer that
    // failed, and gtest cannot take a case's result back to run it again.
    void SetUp() override {
        if (!pulse) return;  // the set's start failed, and said why
        renew();
        ASSERT_TRUE(pulse->ready()) << pulse->why();
        ASSERT_TRUE(renderer) << "gmediarender did not start again";
    }
    void TearDown() override {
        if (!pulse) return;
        sayIfTheServerEnded();
        renew();
    }
    static void sayIfTheServerEnded() {
        if (const auto how = pulse->ended())
            ADD_FAILURE() << "the renderer's sound server ended " << *how
                          << " during this case (what it said is above): the cases after run on a fresh one";
    }
    // Starts the server again when it has ended, and with it the renderer, or
    // the renderer alone when it has ended.
    static void renew() {
        if (const auto how = pulse->ended()) {
            std::fprintf(stderr, "the renderer's sound server ended %s: started again, and the renderer with it\n",
                         how->c_str());
            pulse->restart(kSpeakers);
            stopRenderer();
        }
        if (renderer && !test::processEnded(*renderer, 0)) return;
        stopRenderer();
        if (!startRenderer()) stopRenderer();
    }

    static bool startRenderer() {
        renderer = new QProcess;
        renderer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromStdString(pulse->server()));
        env.insert("PULSE_SINK", "speakers");
        renderer->setProcessEnvironment(env);
        renderer->start(QString::fromStdString(test::toolPath("gmediarender")),
                        {"-I", "qv0", "-f", kRendererName, "-u", "5e1f0000-0000-4000-8000-00000000e2e0", "-p", "49494",
                         "--gstout-audiosink", "pulsesink", "--logfile",
                         QString::fromStdString(*dir + "/gmediarender.log")});
        return renderer->waitForStarted(10000);
    }

    static void stopRenderer() {
        if (renderer) {
            renderer->kill();
            renderer->waitForFinished(10000);
        }
        delete renderer;
        renderer = nullptr;
    }

    static void TearDownTestSuite() {
        stopRenderer();
        delete pulse;
        pulse = nullptr;
    }

    // Searches until the renderer answers; it needs a moment after starting.
    static std::optional<NetworkDevice> discover() {
        NetworkDiscovery::Sources sources;
        sources.casts = std::make_unique<NoCasts>();
        sources.runTimer = false;
        NetworkDiscovery discovery(std::move(sources));
        discovery.start();
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt) discovery.refresh();
            if (!QTest::qWaitFor([&] { return !discovery.searching(); }, kTimeoutMs)) return std::nullopt;
            for (const NetworkDevice& d : discovery.devices())
                if (d.name == kRendererName) return d;
        }
        return std::nullopt;
    }

    // The wait before a track the device does not play is given up,
    // shortened; the renderer otherwise as the app makes it.
    static void giveUpSoon(test::PlayerHarness& h) {
        h.makeNetworkRenderer = [](const NetworkDevice& d) -> std::shared_ptr<NetworkRenderer> {
            UPnPRenderer::Options o;
            o.cannotPlayAfter = 3;
            return UPnPRenderer::make(d, o);
        };
    }

    // The program started again in `home`, and the renderer, frozen (SIGSTOP)
    // since before the last run quit, let go on: whether it is stopped, and
    // what is heard of it from 0.1 s after it went on, for 4 s. A renderer
    // stopped that long may not play again: a fresh one is started for what
    // comes after (renewed).
    struct Back {
        bool started = false, stopped = false, renewed = false;
        double at = 0;  // when it went on
        int heard = 0;  // windows of 0.1 s with sound
        std::string why, output;
    };
    static Back backToARestartedProgram(const std::string& home, const std::string& av, const test::HeardClock& ear) {
        Back back;
        test::RunningQuavel again(home);
        back.started = again.start(&back.why);
        ::kill(pid_t(renderer->processId()), SIGCONT);
        back.at = test::HeardClock::now();
        back.stopped = QTest::qWaitFor([&] { return ask(av).state == "STOPPED"; }, 10000);
        (void)QTest::qWaitFor([&] { return test::HeardClock::now() > back.at + 4; }, kTimeoutMs);
        back.heard = ear.sounds(back.at + 0.1, test::HeardClock::now());
        back.output = again.output();
        stopRenderer();
        back.renewed = startRenderer();
        return back;
    }

    // Tracks 1 to 4 last 8 s, track 5 12 s, track 6 20 s.
    static int duration(int i) { return i == 6 ? 20 : i == 5 ? 12 : 8; }
    static Track track(int i) {
        Track t;
        t.id = 500 + i;
        t.path = *dir + "/" + std::to_string(i) + ".flac";
        t.title = "Tone " + std::to_string(i);
        t.artist = "Test";
        t.duration = duration(i);
        t.codec = "FLAC";
        t.sampleRate = 44100;
        t.bitDepth = 16;
        t.channels = 2;
        t.lossless = true;
        return t;
    }

    static inline std::string* dir = nullptr;
    static inline QProcess* renderer = nullptr;
    static inline test::PrivatePulse* pulse = nullptr;
};

TEST_F(UPnPEndToEnd, FindsTheRendererBySSDP) {
    const auto d = discover();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, "uuid:5e1f0000-0000-4000-8000-00000000e2e0");
    EXPECT_EQ(d->host, kAddress);
    EXPECT_EQ(d->port, 49494);
    ASSERT_TRUE(d->upnp());
    EXPECT_EQ(d->upnp()->avTransport.rfind("http://10.77.0.1:49494/", 0), 0u) << d->upnp()->avTransport;
    EXPECT_TRUE(d->upnp()->rendering);
    EXPECT_EQ(d->transportName(), "UPnP/DLNA");
}

// The renderer's sound server aborts, as it did once on an assertion of its
// own: the case it ends under fails, saying so, and once a fresh server and
// renderer are started (as before the next case) the renderer is heard again.
// Every case after runs on them.
TEST_F(UPnPEndToEnd, ASoundServerThatAbortsIsSaidAndStartedAgainWithTheRenderer) {
    const pid_t server = pulse->pid();
    ASSERT_GT(server, 0);
    ::kill(server, SIGABRT);
    ASSERT_TRUE(QTest::qWaitFor([] { return pulse->ended().has_value(); }, kTimeoutMs));
    EXPECT_NONFATAL_FAILURE(sayIfTheServerEnded(), "sound server ended by signal 6 during this case");
    renew();
    ASSERT_TRUE(pulse->ready()) << pulse->why();
    EXPECT_NE(pulse->pid(), server);

    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());
    const std::string url = *MediaServer::shared().url(track(1).path, kAddress);
    const double playedAt = test::HeardClock::now();
    call(av, "SetAVTransportURI", {{"CurrentURI", url}, {"CurrentURIMetaData", UPnPSoap::didl(track(1), url)}});
    call(av, "Play", {{"Speed", "1"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ear.firstSound(playedAt).has_value(); }, kTimeoutMs)) << "not heard";
    call(av, "Stop");
}

TEST_F(UPnPEndToEnd, ThePlayerDrivesTheRendererAndFollowsIt) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2), track(3)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(*device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));

    auto token = [&](int i) {
        const std::string url = *MediaServer::shared().url(track(i).path, kAddress);
        return url.substr(url.find("/m/"));
    };
    auto deviceIs = [&](const std::string& state, int i) {
        const DeviceState s = ask(av);
        return s.state == state && s.trackURI.find(token(i)) != std::string::npos;
    };

    // Playing, fetched from our media server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceIs("PLAYING", 1); }, kTimeoutMs)) << ask(av).state;
    EXPECT_EQ(ask(av).trackURI.rfind("http://10.77.0.1:" + std::to_string(MediaServer::shared().port()) + "/m/", 0), 0u);
    // The player reads the renderer on its own tick: each step waits for it
    // before the next command, which depends on what the player shows.
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && !live.loading && live.trackID == 501; }, kTimeoutMs));
    EXPECT_EQ(live.output.deviceUID, device->outputUID());
    EXPECT_EQ(live.output.transport, "UPnP/DLNA");

    player.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceIs("PAUSED_PLAYBACK", 1); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.paused; }, kTimeoutMs));
    player.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceIs("PLAYING", 1); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.paused; }, kTimeoutMs));

    player.seek(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return UPnPSoap::seconds(ask(av).relTime).value_or(0) >= 5; }, kTimeoutMs));

    player.next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceIs("PLAYING", 2); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == 1 && !live.loading; }, kTimeoutMs));

    // To the end of the track, sought the moment the device took it: it
    // gets there well before it could have played there from the start.
    // The device goes on to the third, and the player with it, when the
    // device plays it (gmediarender names it about a second and a half
    // before, its clock still on the second).
    const double soughtAt = test::HeardClock::now();
    player.seek(6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return UPnPSoap::seconds(ask(av).relTime).value_or(0) >= 6; }, kTimeoutMs));
    EXPECT_LT(test::HeardClock::now() - soughtAt, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == 2 && live.trackID == 503; }, kTimeoutMs));
    // Shown as its sound moves on, while its clock, lagging the sound, may
    // still read the last second of the track before; not when it is named.
    const DeviceState changed = ask(av);
    const double changedAt = UPnPSoap::seconds(changed.relTime).value_or(99);
    EXPECT_TRUE(changedAt < 3 || changedAt == duration(2) - 1) << "shown at " << changed.relTime;
    EXPECT_NE(changed.trackURI.find(token(3)), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceIs("PLAYING", 3); }, kTimeoutMs));

    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "STOPPED"; }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.playing; }, kTimeoutMs));
}

// Paused here, then sent to the renderer: nothing of the track is heard on
// its way there; the device ends paused at the whole second at or below the
// pause point (it drops a Seek target's fraction) and the player shows it
// there; resumed, it is heard within half a second from that point, and the
// clock shown runs on with what is heard, never back.
TEST_F(UPnPEndToEnd, APausedHandOverIsSilentAndResumesPromptlyWhereItShows) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    constexpr double kAt = 5.72;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, kAt, true);
    const double handedAt = test::HeardClock::now();
    player.startNetwork(*device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));

    const std::string url = *MediaServer::shared().url(track(1).path, kAddress);
    const std::string token = url.substr(url.find("/m/"));
    auto at = [](const DeviceState& s) { return UPnPSoap::seconds(s.relTime).value_or(-1); };
    const CoreStatus& live = player.liveStatus();
    DeviceState s;
    // Paused, and sought: the hand-over's last Seek may still be on its way
    // when the player no longer shows the track loading.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            s = ask(av);
            return s.state == "PAUSED_PLAYBACK" && s.trackURI.find(token) != std::string::npos && at(s) > kAt - 1 &&
                   !live.loading;
        },
        kTimeoutMs))
        << s.state << " " << s.relTime;
    EXPECT_DOUBLE_EQ(at(s), 5) << s.relTime;
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && live.paused && live.trackID == 501; }, kTimeoutMs));
    EXPECT_NEAR(live.position, 5, 0.05);

    // It stays there, the player with it, and nothing was heard.
    QTest::qWait(1000);
    s = ask(av);
    EXPECT_EQ(s.state, "PAUSED_PLAYBACK");
    EXPECT_DOUBLE_EQ(at(s), 5) << s.relTime;
    EXPECT_NEAR(live.position, 5, 0.05);
    EXPECT_TRUE(live.paused);
    const double resumedAt = test::HeardClock::now();
    EXPECT_EQ(ear.sounds(handedAt, resumedAt), 0) << "heard during the hand-over";

    // Resumed: heard at once, from at or below the pause point, where the player shows it.
    player.togglePlay();
    std::vector<double> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown.push_back(live.position);
            return test::HeardClock::now() > resumedAt + 2.5;
        },
        kTimeoutMs));
    const auto first = ear.firstSound(resumedAt);
    ASSERT_TRUE(first) << "nothing heard after resuming";
    EXPECT_LT(first->at - resumedAt, 0.5);
    const auto from = ear.heardFrom(resumedAt);
    ASSERT_TRUE(from);
    EXPECT_LE(*from, kAt + 0.05);
    EXPECT_GT(*from, kAt - 1);
    const auto now = ear.last();
    ASSERT_TRUE(now && now->position);
    // gmediarender's clock after a seek lags what it plays and counts whole
    // seconds: the position shown is the player's own, from the resume.
    EXPECT_NEAR(live.position - (test::HeardClock::now() - now->at), *now->position, 0.6)
        << "shown " << live.position << ", heard " << *now->position;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    player.stop();
}

// A renderer its owner muted (gmediarender ends its mute at any SetVolume),
// chosen while a track is paused here: it stays muted, its volume as its
// owner left it, through the choice, the hand-over and the resume, and
// nothing is heard.
TEST_F(UPnPEndToEnd, ARendererItsOwnerMutedStaysMutedThroughChoiceHandOverAndResume) {
    const auto device = discover();
    ASSERT_TRUE(device && device->upnp()->rendering);
    const std::string av = device->upnp()->avTransport;
    const std::string rc = *device->upnp()->rendering;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());
    const std::pair<std::string, std::string> owners{"1", "37"};
    call(rc, "SetVolume", {{"DesiredVolume", owners.second}}, "RenderingControl");
    call(rc, "SetMute", {{"DesiredMute", "1"}}, "RenderingControl");
    ASSERT_EQ(loudness(rc), owners);

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 3.4, true);
    const double chosenAt = test::HeardClock::now();
    player.startNetwork(*device);
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player.networkDevice() && live.paused && !live.loading && ask(av).state == "PAUSED_PLAYBACK"; },
        kTimeoutMs));
    EXPECT_EQ(loudness(rc), owners) << "after the choice and the hand-over";
    player.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "PLAYING" && !live.paused; }, kTimeoutMs));
    const double resumedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::HeardClock::now() > resumedAt + 2; }, kTimeoutMs));
    EXPECT_EQ(loudness(rc), owners) << "after the resume";
    EXPECT_EQ(ear.sounds(chosenAt, test::HeardClock::now()), 0) << "heard";
    player.stop();
    call(rc, "SetMute", {{"DesiredMute", "0"}}, "RenderingControl");  // for the tests after
}

// The position the player shows while it plays, as it publishes it: each
// status stamped when it was published, as a view shows it then (a read by
// the test thread, late on a busy machine, would pair an older position
// with a later time).
class ShownClock {
public:
    struct Shown {
        double at;
        int index;
        double position;
    };
    explicit ShownClock(Player& player) {
        QObject::connect(&player.live(), &PlaybackState::statusChanged, &context_, [this, &player] {
            const CoreStatus& s = player.liveStatus();
            if (s.playing && !s.loading && !s.paused && s.index) all.push_back({test::HeardClock::now(), *s.index, s.position});
        });
    }
    std::vector<Shown> all;

private:
    QObject context_;  // the connection ends with it
};

// The sound heard from `from` on, window by window, against the position the
// player showed at the same moment: the largest difference.
double clockError(const test::HeardClock& ear, double from, const std::vector<ShownClock::Shown>& shown) {
    double worst = 0;
    const std::vector<test::HeardClock::Heard> all = ear.heard();
    for (size_t i = 0; i < all.size(); ++i) {
        const test::HeardClock::Heard& heard = all[i];
        if (heard.at < from || !test::HeardClock::steady(all, i) || heard.at > shown.back().at) continue;
        const auto near = std::min_element(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.at - heard.at) < std::abs(b.at - heard.at);
        });
        worst = std::max(worst, std::abs(near->position + (heard.at - near->at) - *heard.position));
    }
    return worst;
}

// What is heard of the track at `index` between two times, from its `from`th
// to its `to`th second (counted once it is heard from its start, past the
// last of the one before, and from `countFrom` on), against the clock shown
// for it then: the largest difference (99 where nothing was shown within
// 0.2 s), over so many windows.
struct TrackError {
    double worst = 0;
    int windows = 0;
};
TrackError trackError(const test::HeardClock& ear, const std::vector<ShownClock::Shown>& shown, double from,
                      double to, int index, double fromPosition, double toPosition, double countFrom = 0) {
    TrackError e;
    bool begun = false;
    const std::vector<test::HeardClock::Heard> all = ear.heard();
    for (size_t i = 0; i < all.size(); ++i) {
        const test::HeardClock::Heard& heard = all[i];
        if (heard.at < from || heard.at > to || !heard.position) continue;
        begun = begun || *heard.position < 1;
        if (!begun || *heard.position < fromPosition || *heard.position > toPosition) continue;
        if (heard.at < countFrom || !test::HeardClock::steady(all, i)) continue;
        const ShownClock::Shown* near = nullptr;
        for (const ShownClock::Shown& s : shown)
            if (s.index == index && (!near || std::abs(s.at - heard.at) < std::abs(near->at - heard.at))) near = &s;
        ++e.windows;
        e.worst = std::max(e.worst, near && std::abs(near->at - heard.at) < 0.2
                                        ? std::abs(near->position + (heard.at - near->at) - *heard.position)
                                        : 99.0);
    }
    return e;
}

// Playing here, then sent to the renderer: nothing of the track's start is
// heard; it is heard from the position (the device plays from the whole
// second below, silenced until its sound gets there), and the clock shown
// runs with what is heard.
TEST_F(UPnPEndToEnd, APlayingHandOverIsHeardFromThePositionWithTheClockShown) {
    const auto device = discover();
    ASSERT_TRUE(device);
    constexpr double kAt = 3.6;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, kAt);
    const double handedAt = test::HeardClock::now();
    player.startNetwork(*device);
    const ShownClock shown(player);
    std::optional<test::HeardClock::Heard> first;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!first) first = ear.firstSound(handedAt);
            return first && test::HeardClock::now() > first->at + 2.5;
        },
        kTimeoutMs));
    const auto from = ear.heardFrom(handedAt);
    ASSERT_TRUE(from);
    EXPECT_NEAR(*from, kAt, 0.5) << "first heard at " << *from;
    ASSERT_FALSE(shown.all.empty());
    EXPECT_LT(clockError(ear, first->at + 0.2, shown.all), 0.3);
    player.stop();
}

// Paused right after a start, before the device's first sound (a device
// paused that early may stay silent once resumed), then resumed: nothing is
// heard while paused, and the track is heard again from where it was paused.
TEST_F(UPnPEndToEnd, APauseRightAfterAStartResumesHeard) {
    const auto device = discover();
    ASSERT_TRUE(device);
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(*device);
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && !live.loading && live.trackID == 501; }, kTimeoutMs));
    player.togglePlay();
    const double pausedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.paused; }, kTimeoutMs));
    QTest::qWait(4000);
    const double resumedAt = test::HeardClock::now();
    EXPECT_LE(ear.sounds(pausedAt + 0.3, resumedAt), 0) << "heard while paused";
    player.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::HeardClock::now() > resumedAt + 4; }, kTimeoutMs));
    const auto first = ear.firstSound(resumedAt);
    ASSERT_TRUE(first) << "nothing heard after resuming";
    EXPECT_LT(first->at - resumedAt, 1);
    EXPECT_GE(ear.sounds(resumedAt, resumedAt + 4), 25) << "not heard on";
    const auto from = ear.heardFrom(resumedAt);
    ASSERT_TRUE(from);
    EXPECT_LT(*from, 1.5);
    player.stop();
}

// A renderer that never answers Pause, paused in a track's last second: it
// goes on by itself to the next track, silenced, and the player shows that
// track paused at its start once the Pause has run out its time and the
// Pause is asked again there. Resumed then: it is heard within a second and
// a half, from the place shown, and asked no Pause after the resume.
TEST_F(UPnPEndToEnd, AResumeAfterALastSecondPauseTheRendererNeverAnswersIsHeardFromThePlaceShown) {
    const auto found = discover();
    ASSERT_TRUE(found);
    PauseNeverAnswered proxy("http://" + std::string(kAddress) + ":49494");
    const NetworkDevice device = proxy.reaching(*found);
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());

    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(6)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(device);
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return live.playing && !live.loading && live.trackID == 501 && live.position >= duration(1) - 0.7; },
        kTimeoutMs));
    player.togglePlay();
    const double pausedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.paused && live.trackID == 506 && proxy.pauses().size() >= 2; },
                                kTimeoutMs))
        << "shown " << live.trackID.value_or(-1) << (live.paused ? " paused" : " playing") << ", Pauses asked "
        << proxy.pauses().size();
    const double shownAt = live.position;
    EXPECT_LT(shownAt, 1);
    const double resumedAt = test::HeardClock::now();
    EXPECT_EQ(ear.sounds(pausedAt + 1, resumedAt), 0) << "heard while shown paused";
    const size_t pauses = proxy.pauses().size();
    player.togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::HeardClock::now() > resumedAt + 3; }, kTimeoutMs));
    const auto first = ear.firstSound(resumedAt);
    ASSERT_TRUE(first) << "nothing heard after the resume";
    EXPECT_LT(first->at - resumedAt, 1.5);
    const auto from = ear.heardFrom(resumedAt);
    ASSERT_TRUE(from);
    EXPECT_GE(*from, shownAt - 1);
    EXPECT_LE(*from, shownAt + 0.5);
    EXPECT_EQ(proxy.pauses().size(), pauses) << "asked to pause after the resume";
    std::printf("heard %.2f s after the Play, from %.2f s of the track shown at %.2f s\n", first->at - resumedAt, *from,
                shownAt);
    const auto now = ear.last();
    ASSERT_TRUE(now && now->position);
    EXPECT_EQ(live.trackID.value_or(-1), 506);
    EXPECT_NEAR(live.position - (test::HeardClock::now() - now->at), *now->position, 0.6)
        << "shown " << live.position << ", heard " << *now->position;
    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(found->upnp()->avTransport).state == "STOPPED"; }, kTimeoutMs));
}

// gmediarender killed while it plays: said within the time a request to it
// may take, and playback stops there, shown so.
TEST_F(UPnPEndToEnd, ARendererKilledWhilePlayingIsSaid) {
    const auto device = discover();
    ASSERT_TRUE(device);
    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(*device);
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && !live.loading && live.trackID == 501; }, kTimeoutMs));
    stopRenderer();
    const double killedAt = test::HeardClock::now();
    const std::string expected = Loc::translate("%@ no respondió.", {kRendererName});
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.lastError() == expected && !live.playing; }, 12000))
        << "shown playing " << live.playing << ", error " << player.lastError().value_or("none");
    EXPECT_LT(test::HeardClock::now() - killedAt, 7.5);
    ASSERT_TRUE(startRenderer());  // for the tests after
}

// The program itself, playing on gmediarender, which then stops answering
// (SIGSTOP): once it has said so, the quit waits neither for the last Stop nor
// for a poll still waiting for the device: they are cancelled, and no thread
// of the renderer's calls runs on past main. The time limit is far below a
// control request's, whatever the machine's load.
TEST_F(UPnPEndToEnd, QuitWithARendererThatStoppedAnsweringIsPrompt) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    const std::string root = test::makeTempDir("upnp-quit");
    ASSERT_TRUE(test::writeSineFolder(root + "/music", 60));
    test::RunningQuavel app(root + "/app");
    std::string why;
    ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.call("POST", "/v1/output", std::string(R"({"device": ")") + kRendererName + R"("})").code == 200; },
        kTimeoutMs))
        << app.output();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "PLAYING"; }, kTimeoutMs));

    ::kill(pid_t(renderer->processId()), SIGSTOP);
    const bool said = app.waitForState("stopped", 15);
    const auto asked = std::chrono::steady_clock::now();
    app.quit();
    const auto ended = app.waitForEnd(20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // A renderer stopped that long may not play again: a fresh one for the tests after.
    ::kill(pid_t(renderer->processId()), SIGCONT);
    stopRenderer();
    ASSERT_TRUE(startRenderer());
    ASSERT_TRUE(said) << app.output();
    EXPECT_TRUE(ended.has_value()) << app.output();
    // Before, the quit waited the whole 3 s it allows calls under way.
    EXPECT_EQ(app.output().find("still under way"), std::string::npos) << app.output();
    EXPECT_EQ(app.output().find("calls to a device that does not answer are left"), std::string::npos)
        << app.output();
    for (const std::string& thread : app.threadsLeft())
        EXPECT_TRUE(thread != "Quavel.upnp" && thread != "Quavel.upnpNow") << app.output();
    EXPECT_LT(seconds, 2.0) << "quit took " << seconds << " s\n" << app.output();
}

// The program quits while gmediarender, playing for it, does not answer
// (SIGSTOP), and is started again; then the renderer goes on. The Stop the
// quit could not give was kept: the renderer is stopped as soon as it
// answers, and nothing of the last run's track is heard.
TEST_F(UPnPEndToEnd, ARendererAQuitCouldNotStopIsStoppedWhenItComesBackToTheNextRun) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    const std::string root = test::makeTempDir("upnp-owed-stop");
    ASSERT_TRUE(test::writeSineFolder(root + "/music", 60));
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    std::string why;
    {
        test::RunningQuavel app(root + "/app");
        ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;
        ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
        ASSERT_TRUE(app.waitForState("playing")) << app.output();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return app.call("POST", "/v1/output", std::string(R"({"device": ")") + kRendererName + R"("})").code ==
                       200;
            },
            kTimeoutMs))
            << app.output();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "PLAYING"; }, kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ear.firstSound(test::HeardClock::now() - 0.5).has_value(); },
                                    kTimeoutMs))
            << "never heard";
        ::kill(pid_t(renderer->processId()), SIGSTOP);
        const double frozenAt = test::HeardClock::now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::HeardClock::now() > frozenAt + 1.5; }, kTimeoutMs));
        app.quit();
        ASSERT_TRUE(app.waitForEnd(20).has_value()) << app.output();
    }
    const Back back = backToARestartedProgram(root + "/app", av, ear);
    ASSERT_TRUE(back.renewed);
    ASSERT_TRUE(back.started) << back.why;
    EXPECT_TRUE(back.stopped) << "plays on after the restart";
    EXPECT_EQ(back.heard, 0) << "heard " << back.heard * 0.1 << " s of the last run's track\n" << back.output;
}

// A track the device cannot fetch (its file gone, so the media server
// answers 404), reached after a gapless change and after a jump while
// playing: gmediarender names it and says PLAYING with the clock of the
// track before frozen. The player reports it and the next track is heard.
TEST_F(UPnPEndToEnd, AnUnfetchableTrackAfterAGaplessChangeOrAJumpIsReportedAndTheNextPlays) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    test::HeardClock ear(pulse->server(), "speakers.monitor");

    std::vector<Track> gone;
    std::vector<std::string> goneURL;
    for (int i = 0; i < 2; ++i) {
        Track t = track(1);
        t.id = 601 + i;
        t.path = *dir + "/gone-" + std::to_string(i) + ".flac";
        ASSERT_TRUE(test::writeFile(t.path, test::readFile(track(1).path)));
        goneURL.push_back(*MediaServer::shared().url(t.path, kAddress));
        std::filesystem::remove(t.path);
        gone.push_back(t);
    }

    test::PlayerHarness h;
    giveUpSoon(h);
    Player& player = h.start(true);
    player.play({track(1), gone[0], track(3), gone[1], track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 5);
    player.startNetwork(*device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));
    const CoreStatus& live = player.liveStatus();
    // Both gone tracks bear the title of the one they copy.
    const std::string expected = Loc::translate("%@ no pudo reproducir «%@».", {kRendererName, gone[0].displayTitle()});

    // Gapless: the device goes on to the gone track by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).trackURI == goneURL[0]; }, kTimeoutMs));
    const double changedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.lastError() == expected; }, kTimeoutMs))
        << "device " << ask(av).state << " at " << ask(av).relTime << "; shown " << live.index.value_or(-1) << " at " << live.position;
    EXPECT_LT(test::HeardClock::now() - changedAt, 5 + 3 + 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == 2 && live.playing && !live.loading; }, kTimeoutMs));
    const double nextAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ear.firstSound(nextAt).has_value(); }, kTimeoutMs)) << "the next is not heard";

    // A jump while playing: reported, and on to the one after.
    player.jump(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).trackURI == goneURL[1]; }, kTimeoutMs));
    const double jumpedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == 4 && live.playing && !live.loading; }, kTimeoutMs))
        << "device " << ask(av).state << " at " << ask(av).relTime << "; shown " << live.index.value_or(-1) << " at " << live.position;
    EXPECT_LT(test::HeardClock::now() - jumpedAt, 15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "PLAYING"; }, kTimeoutMs));
    EXPECT_EQ(ask(av).trackURI, *MediaServer::shared().url(track(2).path, kAddress));
    // Heard at once, not only once it has been told to play again.
    const double afterAt = test::HeardClock::now();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ear.firstSound(afterAt).has_value(); }, 3000)) << "the next is not heard";
    player.stop();
}

// Told to play a track after one it could not fetch (its file gone, so the
// media server refuses it), gmediarender first fetches the failed one again;
// a refusal that reaches it before it has let go of that stream ends the new
// one too, without a word. Each time, the next track is heard at once.
TEST_F(UPnPEndToEnd, AfterATrackItCouldNotFetchTheNextIsHeardAtOnce) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());
    auto load = [&](const std::string& url) {
        call(av, "SetAVTransportURI", {{"CurrentURI", url}, {"CurrentURIMetaData", UPnPSoap::didl(track(1), url)}});
        call(av, "Play", {{"Speed", "1"}});
    };
    constexpr int kRounds = 6;
    std::vector<int> silent;
    for (int round = 0; round < kRounds; ++round) {
        const std::string gone = *dir + "/refused-" + std::to_string(round) + ".flac";
        ASSERT_TRUE(test::writeFile(gone, test::readFile(track(1).path)));
        const std::string goneURL = *MediaServer::shared().url(gone, kAddress);
        const std::string goneToken = goneURL.substr(goneURL.find("/m/") + 3, 32);
        std::filesystem::remove(gone);
        load(goneURL);
        // Refused; the device still says it plays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return MediaServer::shared().refused(goneToken) >= 1u; }, kTimeoutMs));
        // As the player goes on after a track that failed.
        call(av, "Stop");
        QTest::qWait(1000);
        const double playedAt = test::HeardClock::now();
        load(*MediaServer::shared().url(track(2).path, kAddress));
        if (!QTest::qWaitFor([&] { return ear.firstSound(playedAt).has_value(); }, 2500)) silent.push_back(round);
        call(av, "Stop");
    }
    EXPECT_TRUE(silent.empty()) << "silent in rounds " << ::testing::PrintToString(silent);
}

// A track whose file is gone by the time the device fetches it: the media
// server answers 404, gmediarender cannot make out a stream and goes on
// saying PLAYING at 0:00:00. The player shows that the device could not
// play the track instead of showing it playing, and the device is stopped.
TEST_F(UPnPEndToEnd, ATrackTheDeviceCannotFetchIsReportedNotShownPlaying) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;

    Track gone = track(1);
    gone.id = 600;
    gone.path = *dir + "/gone.flac";
    ASSERT_TRUE(test::writeFile(gone.path, test::readFile(track(1).path)));
    const std::string url = *MediaServer::shared().url(gone.path, kAddress);
    const std::string token = url.substr(url.find("/m/") + 3, 32);
    std::filesystem::remove(gone.path);

    test::PlayerHarness h;
    giveUpSoon(h);
    Player& player = h.start(true);
    player.play({gone}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(*device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));

    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).trackURI == url; }, kTimeoutMs));
    const std::string expected = Loc::translate("%@ no pudo reproducir «%@».", {kRendererName, gone.displayTitle()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.lastError() == expected; }, kTimeoutMs))
        << "device " << ask(av).state << " at " << ask(av).relTime << "; shown playing " << live.playing;
    EXPECT_EQ(MediaServer::shared().served(token), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.playing; }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "STOPPED"; }, kTimeoutMs));
}

// Started from the top, moved on by a next or a jump while playing, sought
// to 8 s and on to the following track by the device itself without a gap,
// and on again to the one after: each time the clock shown follows what is
// heard from 0.3 s after the sound began or changed. gmediarender's own clock
// lags its sound by up to half a second, a lag drawn anew at each start and
// each seek, and a device that says it plays may not sound yet.
// QUAVEL_CLOCK_ROUNDS asks for more rounds than the two (a next, a jump).
TEST_F(UPnPEndToEnd, TheClockFollowsTheSoundAfterAStartANextAndAGaplessChange) {
    const auto device = discover();
    ASSERT_TRUE(device);
    const std::string av = device->upnp()->avTransport;
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());

    test::PlayerHarness h;
    Player& player = h.start(true);
    // The track moved to (the 12 s one) at 1 or 2.
    auto queueFor = [](int moved) {
        return moved == 1 ? std::vector<Track>{track(1), track(5), track(2), track(3)}
                          : std::vector<Track>{track(1), track(4), track(5), track(2), track(3)};
    };
    player.play(queueFor(1), 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(*device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));
    const CoreStatus& live = player.liveStatus();
    ShownClock shown(player);
    // A start from stopped: gmediarender may sound a second or two late (at
    // its first start after its launch, always; at a later one, now and
    // then), and nothing tells when until its clock turns. The clock shown is
    // never ahead of the sound before it begins.
    auto neverAheadOfTheStart = [&](double startedAt) {
        const auto first = ear.firstSound(startedAt);
        ASSERT_TRUE(first) << "the start is not heard";
        const double sounded = first->at - test::HeardClock::kHalf;
        for (const ShownClock::Shown& s : shown.all) {
            if (s.at >= startedAt && s.at < sounded && s.index == 0) {
                EXPECT_EQ(s.position, 0) << "shown ahead " << sounded - s.at << " s before the sound began";
            }
        }
    };
    // The rounds start once the renderer saw its clock turn.
    const double warmedAt = test::HeardClock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ear.firstSound(warmedAt) && live.position >= 1.2; }, kTimeoutMs));
    neverAheadOfTheStart(warmedAt);
    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "STOPPED" && !live.playing; }, kTimeoutMs));
    shown.all.clear();
    // The first window after `from` heard at a point of a track at or past `position`,
    // after one at its start (< 1 s) when `fresh`.
    auto heardAt = [&](double from, double position, bool fresh) -> std::optional<double> {
        for (const test::HeardClock::Heard& heard : ear.heard()) {
            if (heard.at < from || !heard.position) continue;
            if (fresh && *heard.position < 1) fresh = false;
            if (!fresh && *heard.position >= position) return heard.at;
        }
        return std::nullopt;
    };
    auto until = [&](double from, double position, bool fresh) -> std::optional<double> {
        std::optional<double> at;
        const bool heard = QTest::qWaitFor([&] { return (at = heardAt(from, position, fresh)).has_value(); }, kTimeoutMs);
        return heard ? at : std::nullopt;
    };
    // The largest difference between what is heard of the track at `index`
    // between two times, from 0.3 s after it began to its `to`th second, and
    // the clock shown for it then.
    constexpr double kFrom = 0.3, kTo = 3.3;
    auto worst = [&](double from, double to, int index) {
        const TrackError e = trackError(ear, shown.all, from, to, index, kFrom, kTo);
        EXPECT_GE(e.windows, 20) << "heard too little of the track at " << index;
        return e.worst;
    };

    const char* const rounds = std::getenv("QUAVEL_CLOCK_ROUNDS");
    const int kRounds = rounds ? std::max(1, std::atoi(rounds)) : 2;
    std::vector<std::string> errors;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A next, or a jump over a track.
        const int moved = round % 2 ? 2 : 1;
        const double startedAt = test::HeardClock::now();
        player.play(queueFor(moved), 0);
        const auto nextAt = until(startedAt, kTo + 0.2, true);
        ASSERT_TRUE(nextAt) << "the start is not heard";
        neverAheadOfTheStart(startedAt);
        if (moved == 1)
            player.next();
        else
            player.jump(moved);
        const auto seekAt = until(*nextAt, kTo + 0.2, true);
        ASSERT_TRUE(seekAt) << "the track moved to is not heard";
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == moved; }, kTimeoutMs));
        player.seek(8);
        // Heard from 8 s on, then the next track from its start, then the one after.
        const auto sought = until(*seekAt, 8, false);
        ASSERT_TRUE(sought) << "the seek is not heard";
        const auto afterSeek = until(*sought, kTo + 0.2, true);
        ASSERT_TRUE(afterSeek) << "the track after the seek is not heard";
        const auto gaplessFrom = until(*afterSeek, 7.5, false);
        ASSERT_TRUE(gaplessFrom) << "the track after the seek is not heard to its end";
        const auto endAt = until(*gaplessFrom, kTo + 0.2, true);
        ASSERT_TRUE(endAt) << "the following track is not heard";
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == moved + 2; }, kTimeoutMs));
        const double start = worst(startedAt, *nextAt, 0), next = worst(*nextAt, *seekAt, moved),
                     seek = worst(*sought, *afterSeek, moved + 1), gapless = worst(*gaplessFrom, *endAt, moved + 2);
        EXPECT_LT(start, 0.3) << "after the start";
        EXPECT_LT(next, 0.3) << "after the " << (moved == 1 ? "next" : "jump");
        EXPECT_LT(seek, 0.3) << "after the gapless change that followed a seek";
        EXPECT_LT(gapless, 0.3) << "after the gapless change";
        char line[160];
        std::snprintf(line, sizeof line, "start %.2f s, %s %.2f s, gapless after a seek %.2f s, gapless %.2f s", start,
                      moved == 1 ? "next" : "jump", next, seek, gapless);
        errors.push_back(line);
        player.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "STOPPED" && !live.playing; }, kTimeoutMs));
        shown.all.clear();
    }
    std::printf("clock against the sound, largest difference:\n");
    for (const std::string& e : errors) std::printf("  %s\n", e.c_str());
}

// Hand rounds, run by hand beside `stress-ng --cpu 4` (QUAVEL_ROUNDS each
// way, 5 by default): the count of rounds and the figures are printed.
int handRounds(int fallback) {
    const char* const n = std::getenv("QUAVEL_ROUNDS");
    return n ? std::max(1, std::atoi(n)) : fallback;
}

// The program quits while gmediarender, playing for it, does not answer, and
// is started again; then the renderer goes on. Each way the renderer stops
// answering: frozen while a hand-over holds it muted on its way to the
// position, then said gone; frozen 1.5 s before the quit; said gone; frozen
// with a call under way at the quit. The renderer is stopped once it is back,
// and nothing of the last run's track is heard.
TEST_F(UPnPEndToEnd, DISABLED_ByEarNothingOfTheLastRunIsHeardOnceTheRendererIsBackToARestartedProgram) {
    const auto device = discover();
    ASSERT_TRUE(device && device->upnp()->rendering);
    const std::string av = device->upnp()->avTransport;
    const std::string rc = *device->upnp()->rendering;
    const std::string root = test::makeTempDir("upnp-by-ear-restart");
    ASSERT_TRUE(test::writeSineFolder(root + "/music", 60));
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());
    enum class Way { mutedByHandOver, frozenBefore, saidGone, midCall };
    const std::pair<Way, const char*> ways[] = {{Way::mutedByHandOver, "muted by a hand-over, then said gone"},
                                                {Way::frozenBefore, "frozen 1.5 s before the quit"},
                                                {Way::saidGone, "said gone"},
                                                {Way::midCall, "a call under way at the quit"}};
    const int kRounds = handRounds(5);
    std::vector<std::string> lines;
    for (const auto& [way, what] : ways) {
        int silent = 0, stoppedCount = 0, missed = 0;
        double worst = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(what) + ", round " + std::to_string(round));
            const std::string home = root + "/app-" + std::to_string(int(way)) + "-" + std::to_string(round);
            std::string why;
            {
                test::RunningQuavel app(home);
                ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;
                ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
                ASSERT_TRUE(app.waitForState("playing")) << app.output();
                const double chosenAt = test::HeardClock::now();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        return app.call("POST", "/v1/output", std::string(R"({"device": ")") + kRendererName + R"("})")
                                   .code == 200;
                    },
                    kTimeoutMs))
                    << app.output();
                if (way == Way::mutedByHandOver) {
                    // Frozen the moment the device plays the track muted, before its sound reached
                    // the position; a round whose asking missed that moment is counted apart.
                    if (!QTest::qWaitFor(
                            [&] {
                                return call(rc, "GetMute", {}, "RenderingControl").values["CurrentMute"] == "1" &&
                                       call(av, "GetTransportInfo").values["CurrentTransportState"] == "PLAYING";
                            },
                            kTimeoutMs)) {
                        ++missed;
                        continue;
                    }
                    ::kill(pid_t(renderer->processId()), SIGSTOP);
                    EXPECT_EQ(ear.sounds(chosenAt, test::HeardClock::now()), 0) << "heard before it was frozen";
                    ASSERT_TRUE(app.waitForState("stopped", 20)) << "not said gone\n" << app.output();
                } else {
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return ear.firstSound(test::HeardClock::now() - 0.5).has_value(); }, kTimeoutMs))
                        << "never heard";
                    ::kill(pid_t(renderer->processId()), SIGSTOP);
                    const double frozenAt = test::HeardClock::now();
                    if (way == Way::frozenBefore) {
                        ASSERT_TRUE(QTest::qWaitFor([&] { return test::HeardClock::now() > frozenAt + 1.5; }, kTimeoutMs));
                    } else if (way == Way::saidGone) {
                        ASSERT_TRUE(app.waitForState("stopped", 20)) << app.output();
                    } else {
                        app.call("POST", "/v1/control", R"({"action": "seek", "position": 20})");
                    }
                }
                app.quit();
                ASSERT_TRUE(app.waitForEnd(20).has_value()) << app.output();
            }
            const Back back = backToARestartedProgram(home, av, ear);
            const bool stopped = back.stopped;
            const int heard = back.heard;
            ASSERT_TRUE(back.renewed);
            ASSERT_TRUE(back.started) << back.why;
            ASSERT_TRUE(discover());
            EXPECT_TRUE(stopped) << "plays on after the restart";
            EXPECT_EQ(heard, 0) << "heard " << heard * 0.1 << " s of the last run's track\n" << back.output;
            const auto first = ear.firstSound(back.at);
            std::printf("  %s, round %d: %s, heard %.1f s after it was back%s\n", what, round,
                        stopped ? "stopped" : "not stopped", heard * 0.1,
                        first ? (", from " + std::to_string(first->at - back.at) + " s on").c_str() : "");
            silent += heard == 0;
            stoppedCount += stopped;
            worst = std::max(worst, heard * 0.1);
        }
        char line[200];
        std::snprintf(line, sizeof line, "%s: silent %d of %d, stopped %d of %d, most heard %.1f s (%d rounds missed the moment)",
                      what, silent, kRounds - missed, stoppedCount, kRounds - missed, worst, missed);
        lines.push_back(line);
    }
    for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
}

// The first start after the renderer was chosen ("choose the speaker, press
// Play"), and after gmediarender itself was started again (QUAVEL_ROUNDS
// each, 10 by default): the clock shown is never ahead of the sound before
// it begins, and within 0.3 s of it from 0.3 s after it begins to 3.3 s.
TEST_F(UPnPEndToEnd, DISABLED_ByEarTheClockFollowsTheSoundAtFirstStarts) {
    test::HeardClock ear(pulse->server(), "speakers.monitor");
    ASSERT_TRUE(ear.running());
    const int kRounds = handRounds(10);
    std::vector<std::string> lines;
    for (const bool restarted : {false, true}) {
        int within = 0, neverAhead = 0;
        double worstError = 0, worstAhead = 0, worstAfterTurn = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(restarted ? "renderer restarted" : "renderer chosen") + ", round " +
                         std::to_string(round));
            if (restarted) {
                stopRenderer();
                ASSERT_TRUE(startRenderer());
            }
            const auto device = discover();
            ASSERT_TRUE(device);
            const std::string av = device->upnp()->avTransport;
            test::PlayerHarness h;
            Player& player = h.start(true);
            player.startNetwork(*device);
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));
            const ShownClock shown(player);
            const double playedAt = test::HeardClock::now();
            player.play({track(1), track(2)}, 0);
            // Heard from its start to 3.5 s.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto first = ear.firstSound(playedAt);
                    const auto last = ear.last();
                    return first && last && last->at > first->at + 3.8;
                },
                kTimeoutMs))
                << "not heard";
            const double begun = ear.firstSound(playedAt)->at - test::HeardClock::kHalf;
            double ahead = 0, moved = 0;
            for (const ShownClock::Shown& s : shown.all) {
                if (s.at < begun) ahead = std::max(ahead, s.position);
                if (!moved && s.position > 0) moved = s.at;
            }
            const TrackError e = trackError(ear, shown.all, playedAt, test::HeardClock::now(), 0, 0.3, 3.3);
            // From the moment the clock shown first moves (the device's first turn) on.
            const TrackError afterTurn =
                trackError(ear, shown.all, playedAt, test::HeardClock::now(), 0, 0.3, 3.3, moved);
            worstAfterTurn = std::max(worstAfterTurn, afterTurn.worst);
            EXPECT_GE(e.windows, 20) << "heard too little";
            EXPECT_LT(e.worst, 0.3);
            EXPECT_EQ(ahead, 0) << "shown ahead before the sound began";
            within += e.windows >= 20 && e.worst < 0.3;
            neverAhead += ahead == 0;
            worstError = std::max(worstError, e.worst);
            worstAhead = std::max(worstAhead, ahead);
            std::printf("  %s round %d: sound began %.2f s after the Play, the clock shown moved %.2f s after the "
                        "sound; worst %.2f s, %.2f s from that move on; ahead before the sound %.2f s\n",
                        restarted ? "restarted" : "chosen", round, begun - playedAt, moved - begun, e.worst,
                        afterTurn.worst, ahead);
            player.stop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ask(av).state == "STOPPED"; }, kTimeoutMs));
        }
        char line[300];
        std::snprintf(line, sizeof line,
                      "%s: within 0.3 s %d of %d (worst %.2f s; %.2f s once the clock shown moved), never ahead "
                      "before the sound %d of %d (worst %.2f s)",
                      restarted ? "first start after the renderer restarted" : "first start after choosing it",
                      within, kRounds, worstError, worstAfterTurn, neverAhead, kRounds, worstAhead);
        lines.push_back(line);
    }
    for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
}

}  // namespace
}  // namespace quavel

