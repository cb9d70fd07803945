// A stand-in Chromecast (the castv2 package's server, tests/Network/castdevice)
// on 127.0.0.1 with a self-signed certificate, handed to the player as
// discovery would: the player chooses it, and the Cast renderer launches the
// media receiver, loads each track from our media server (the device fetches
// it with a Range header), pauses, seeks and goes on at the end of a track.

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "NamespaceNetwork.h"
#include "Network/CastPins.h"
#include "Network/CastRenderer.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "Player/PlayerHarness.h"
#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace quavel {
namespace {

constexpr int kTimeoutMs = 30000;

// The fake device as a child process, read line by line.
class FakeCast {
public:
    FakeCast(const std::string& key, const std::string& cert) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setWorkingDirectory(QStringLiteral(QUAVEL_BINARY_DIR "/tests/Network/castdevice"));
        // Node comes with npm, which scripts/deps installs for the packaged clients of the tests.
        process_.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                       {QStringLiteral("fake_device.mjs"), QString::fromStdString(key), QString::fromStdString(cert)});
        EXPECT_TRUE(process_.waitForStarted(10000));
        const Json* listening = waitFor([](const Json& e) { return e["event"] == "listening"; });
        if (listening) port = (*listening)["port"].get<int>();
    }
    ~FakeCast() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    // The first event from `from` on that matches, waiting for it.
    const Json* waitFor(const std::function<bool(const Json&)>& match, size_t* from = nullptr) {
        size_t start = from ? *from : 0;
        const Json* found = nullptr;
        (void)QTest::qWaitFor([&] {
            read();
            for (size_t i = start; i < events.size(); ++i)
                if (match(events[i])) {
                    found = &events[i];
                    if (from) *from = i + 1;
                    return true;
                }
            return false;
        }, kTimeoutMs);
        return found;
    }
    const Json* message(const std::string& type, size_t* from = nullptr) {
        return waitFor([&](const Json& e) { return e["event"] == "message" && e["type"] == type; }, from);
    }
    void say(const char* line) { process_.write(line); }
    // What the device saw and did, one word per event, for a wait that ran out.
    std::string seen() {
        read();
        std::string out;
        for (const Json& e : events)
            out += " " + e.value("event", std::string()) + (e.contains("type") ? ":" + e.value("type", std::string()) : "") +
                   (e.contains("playerState") ? ":" + e.value("playerState", std::string()) : "");
        return out;
    }

    std::deque<Json> events;
    int port = 0;

private:
    void read() {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            if (auto j = parseJson(line.toStdString())) events.push_back(std::move(*j));
        }
    }
    QProcess process_;
};

class CastEndToEnd : public ::testing::Test {
protected:
    // Each test pins the keys it meets in settings of its own, so no test
    // (nor a repetition of one) meets a pin an earlier one made.
    void SetUp() override { Settings::setShared(&settings_); }
    void TearDown() override { Settings::setShared(nullptr); }

    static void SetUpTestSuite() {
        ASSERT_TRUE(test::namespaceNetwork());
        dir = new std::string(test::makeTempDir("cast"));
        for (const char* name : {"a", "b"}) {
            const test::ToolResult r = test::runTool(
                "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=cast", "-days", "2", "-keyout",
                            *dir + "/" + name + "-key.pem", "-out", *dir + "/" + name + "-cert.pem"}, 60);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        for (int i = 1; i <= 2; ++i) {
            const test::ToolResult r = test::runTool(
                "sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path(i), "synth", "3", "sine", std::to_string(300 * i)}, 60);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
    }

    static std::string path(int i) { return *dir + "/" + std::to_string(i) + ".flac"; }
    static std::string key(const char* name) { return *dir + "/" + name + "-key.pem"; }
    static std::string cert(const char* name) { return *dir + "/" + name + "-cert.pem"; }

    static Track track(int i) {
        Track t;
        t.id = 700 + i;
        t.path = path(i);
        t.title = "Tone " + std::to_string(i);
        t.duration = 3;
        t.codec = "FLAC";
        t.sampleRate = 44100;
        t.bitDepth = 16;
        t.channels = 2;
        t.lossless = true;
        return t;
    }

    // The device as discovery reports it: the renderer connects to nothing else.
    static NetworkDevice found(const std::string& id, int port) {
        NetworkDevice d;
        d.id = id;
        d.name = "Cocina";
        d.model = "Chromecast Audio";
        d.host = "127.0.0.1";
        d.port = port;
        d.kind = NetworkDevice::Cast{};
        return d;
    }

    // What the player shows, for a wait that ran out.
    static std::string shown(const Player& player) {
        const CoreStatus& s = player.liveStatus();
        return "playing " + std::to_string(s.playing) + ", loading «" + s.loading.value_or("") + "», track " +
               std::to_string(s.trackID.value_or(0)) + ", output " + s.output.deviceUID + ", error «" +
               player.lastError().value_or("") + "»";
    }

    static inline std::string* dir = nullptr;

private:
    Settings settings_{test::makeTempDir("cast-settings") + "/settings.json"};
};

TEST_F(CastEndToEnd, ThePlayerPlaysTheQueueOnTheDevice) {
    FakeCast cast(key("a"), cert("a"));
    ASSERT_NE(cast.port, 0);
    const NetworkDevice device = found("Cast-e2e-play", cast.port);

    ManualClock clock;  // moves the renderer past the moment after a LOAD in which an end is the LOAD's own
    test::PlayerHarness h;
    h.makeNetworkRenderer = [&clock](const NetworkDevice& d) -> std::shared_ptr<NetworkRenderer> {
        CastRenderer::Options o;
        o.clock = &clock;
        return CastRenderer::make(d, std::move(o));
    };
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.networkDevice().has_value(); }, kTimeoutMs));
    EXPECT_DOUBLE_EQ(player.vol().volume(), 0.4);  // the device's own level

    size_t at = 0;
    ASSERT_TRUE(cast.message("CONNECT", &at));
    ASSERT_TRUE(cast.message("GET_STATUS", &at));
    ASSERT_TRUE(cast.message("LAUNCH", &at));
    const Json* load = cast.message("LOAD", &at);
    ASSERT_TRUE(load);
    EXPECT_EQ((*load)["destination"], "web-1");
    EXPECT_EQ((*load)["payload"]["media"]["contentType"], "audio/flac");

    const std::string first = test::readFile(path(1));
    const Json* fetched = cast.waitFor([](const Json& e) { return e["event"] == "fetched"; }, &at);
    ASSERT_TRUE(fetched);
    EXPECT_EQ((*fetched)["status"], 206);
    EXPECT_EQ((*fetched)["contentRange"],
              "bytes 0-" + std::to_string(first.size() - 1) + "/" + std::to_string(first.size()));
    EXPECT_EQ((*fetched)["sha256"], Crypto::sha256Hex(first));

    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && !live.loading && live.trackID == 701; }, kTimeoutMs))
        << shown(player) << "; the device:" << cast.seen();
    EXPECT_EQ(live.output.deviceUID, "net:Cast-e2e-play");
    EXPECT_EQ(live.output.transport, "Chromecast");

    player.togglePlay();
    const Json* pause = cast.message("PAUSE", &at);
    ASSERT_TRUE(pause);
    EXPECT_EQ((*pause)["payload"]["mediaSessionId"], 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.paused; }, kTimeoutMs));
    player.togglePlay();
    ASSERT_TRUE(cast.message("PLAY", &at));

    player.seek(2);
    const Json* seek = cast.message("SEEK", &at);
    ASSERT_TRUE(seek);
    EXPECT_EQ((*seek)["payload"]["currentTime"], 2.0);

    // The track ends on the device: the renderer loads the next one itself.
    clock.advance(3);
    cast.say("finish\n");
    const Json* next = cast.message("LOAD", &at);
    ASSERT_TRUE(next);
    const Json* fetchedNext = cast.waitFor([](const Json& e) { return e["event"] == "fetched"; }, &at);
    ASSERT_TRUE(fetchedNext);
    EXPECT_EQ((*fetchedNext)["sha256"], Crypto::sha256Hex(test::readFile(path(2))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.index == 1 && live.trackID == 702 && !live.loading; }, kTimeoutMs));

    player.stop();
    ASSERT_TRUE(cast.message("STOP", &at));
}

// Back to this computer's output: the device is told to stop, and the
// session with its media receiver is closed, before the connection ends.
TEST_F(CastEndToEnd, SwitchingAwayStopsTheDeviceThenClosesTheSession) {
    FakeCast cast(key("a"), cert("a"));
    ASSERT_NE(cast.port, 0);
    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 0);
    player.startNetwork(found("Cast-e2e-away", cast.port));
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && !live.loading && live.trackID == 701; }, kTimeoutMs))
        << shown(player) << "; the device:" << cast.seen();

    size_t at = cast.events.size();
    player.stopAirPlay();
    const Json* stop = cast.message("STOP", &at);
    ASSERT_TRUE(stop);
    EXPECT_EQ((*stop)["destination"], "web-1");
    EXPECT_EQ((*stop)["payload"]["mediaSessionId"], 1);
    const Json* close = cast.message("CLOSE", &at);
    ASSERT_TRUE(close);
    EXPECT_EQ((*close)["destination"], "web-1");
}

// Paused here, then sent to the device: it loads the track paused at the
// same point, plays nothing, and the player shows it paused there.
TEST_F(CastEndToEnd, APausedHandOverEndsPausedOnTheDeviceAtTheSamePoint) {
    FakeCast cast(key("a"), cert("a"));
    ASSERT_NE(cast.port, 0);
    test::PlayerHarness h;
    Player& player = h.start(true);
    player.play({track(1), track(2)}, 0);
    h.engine->next = test::PlayerHarness::playing(0, 1.5, true);
    player.startNetwork(found("Cast-e2e-paused", cast.port));

    size_t at = 0;
    const Json* load = cast.message("LOAD", &at);
    ASSERT_TRUE(load);
    EXPECT_EQ((*load)["payload"]["autoplay"], false);
    EXPECT_EQ((*load)["payload"]["currentTime"], 1.5);
    ASSERT_TRUE(cast.waitFor([](const Json& e) { return e["event"] == "state" && e["playerState"] == "PAUSED"; }, &at));
    const CoreStatus& live = player.liveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.playing && live.paused && !live.loading && live.trackID == 701; },
                                kTimeoutMs))
        << shown(player);
    EXPECT_NEAR(live.position, 1.5, 0.01);
    for (const Json& e : cast.events) {
        EXPECT_FALSE(e["event"] == "state" && e["playerState"] == "PLAYING") << e.dump();
        EXPECT_FALSE(e["event"] == "message" && e["type"] == "PLAY") << e.dump();
    }
}

TEST_F(CastEndToEnd, ADeviceWhoseKeyChangedIsRefusedUntilTrusted) {
    const std::string id = "Cast-e2e-pinned";
    {
        FakeCast cast(key("a"), cert("a"));
        auto r = CastRenderer::make(found(id, cast.port));
        std::optional<bool> ok;
        r->connect([&](bool connected) { ok = connected; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, kTimeoutMs));
        EXPECT_TRUE(*ok);
        r->shutdown();
    }
    FakeCast impostor(key("b"), cert("b"));
    auto r = CastRenderer::make(found(id, impostor.port));
    std::optional<bool> ok;
    r->connect([&](bool connected) { ok = connected; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, kTimeoutMs));
    EXPECT_FALSE(*ok);
    ASSERT_TRUE(r->status().error);
    EXPECT_NE(r->status().error->find("Cocina"), std::string::npos);
    EXPECT_NE(r->status().error->find("certificado"), std::string::npos) << *r->status().error;
    r->shutdown();

    // Once the user trusts the new certificate, the device is let in with it.
    ASSERT_TRUE(CastPins::shared().keyChanged(id));
    CastPins::shared().trustNewKey(id);
    auto trusted = CastRenderer::make(found(id, impostor.port));
    ok.reset();
    trusted->connect([&](bool connected) { ok = connected; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, kTimeoutMs));
    EXPECT_TRUE(*ok);
    trusted->shutdown();
}

}  // namespace
}  // namespace quavel
