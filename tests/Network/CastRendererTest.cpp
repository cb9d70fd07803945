// The Cast renderer against a scripted connection: the frames it writes, how
// it follows the device's messages, and what the player reads from it. Time
// moves on a manual clock.

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

#include "Network/CastPins.h"
#include "Network/CastRenderer.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using namespace CastMessage;

// One frame as the device would read it: field 3 is the destination, field 4 the namespace and
// field 6 the JSON payload.
struct Sent {
    std::string destination, ns;
    Json payload;
    // A payload without a "type" gives an empty string, so such a frame still holds its place in
    // the lists that the tests compare.
    std::string type() const { return payload.value("type", ""); }
};

// A connection whose device is played by the test.
struct Wire {
    // Frames gather here in the order written and are not cleared, so a second renderer made in
    // the same test adds to those of the first.
    std::vector<Sent> sent;
    // Filled by open(), so a test can play the device only once a connect has begun.
    CastConnection::Events events;
    bool answers = true;  // becomes ready when opened
    bool closed = false;
};

// The renderer owns the connection and the fixture keeps the Wire they share, so a test can still
// read frames and fire events after handing the connection over.
class ScriptedConnection : public CastConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
    void open(const NetworkDevice&, Events events) override {
        wire_->events = std::move(events);
        // The events are stored before ready() runs, because ready() is called from within open().
        // When the device does not answer, no event is fired at all, and the connect has to fail
        // by itself.
        if (wire_->answers) wire_->events.ready();
    }
    void write(std::string bytes) override {
        // The reader is new for each write, so a write must hold whole frames: one split over two
        // writes would not be recorded. Several frames in one write are each recorded.
        FrameReader reader;
        reader.append(bytes);
        std::string body;
        while (reader.next(body) == FrameReader::Result::Frame) {
            const auto f = fields(body);
            // A missing field throws from at(), and the payload must be valid JSON, since the
            // parsed result is dereferenced unchecked.
            wire_->sent.push_back({f.at(3), f.at(4), *parseJson(f.at(6))});
            EXPECT_EQ(f.at(2), "sender-0");
        }
    }
    void close() override { wire_->closed = true; }

private:
    std::shared_ptr<Wire> wire_;
};

// The id also goes into the title and the track number, so a message, a URL or the metadata of a
// LOAD shows which track it came from. 44100 Hz and 16 bits lie under the device limit that the
// hi-res test checks.
Track track(int64_t id, std::string path, double duration = 200) {
    Track t;
    t.id = id;
    t.path = std::move(path);
    t.title = "Title " + std::to_string(id);
    t.artist = "Artist";
    t.album = "Album";
    t.duration = duration;
    t.sampleRate = 44100;
    t.bitDepth = 16;
    t.channels = 2;
    t.codec = "FLAC";
    t.trackNo = id;
    return t;
}

class CastRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.id = "Chromecast-abc";
        device.name = "Salón";
        device.host = "10.0.0.9";
        device.port = 8009;
        device.kind = NetworkDevice::Cast{};
    }

    // Builds a renderer over the fixture's wire and, unless told otherwise, connects it and waits
    // for the result. A second call in one test replaces wire->events, so from then on the test
    // plays the device to the newer renderer.
    std::shared_ptr<CastRenderer> make(bool connect = true) {
        CastRenderer::Options o;
        o.connection = std::make_unique<ScriptedConnection>(wire);
        o.clock = &clock;
        // No timer runs: a test that wants a heartbeat calls heartbeat() itself, so no PING turns
        // up unasked among the frames compared.
        o.runTimer = false;
        o.timing = timing;
        o.mediaURL = [this](const Track& t, const std::string& peer, CastRenderer::URLReply done) {
            EXPECT_EQ(peer, "10.0.0.9");
            std::optional<std::string> url;
            // The URL is settled when it is asked for, not when it is given: changing serveFiles
            // later does not alter a reply already held.
            if (serveFiles) url = "http://10.0.0.2:5000/m/tok" + std::to_string(t.id) + "/track.flac";
            if (holdURLs) held.push_back([done, url] { done(url); });
            else done(url);
        };
        auto r = CastRenderer::make(device, std::move(o));
        if (connect) {
            std::optional<bool> result;
            r->connect([&](bool ok) { result = ok; });
            waitFor([&] { return result.has_value(); });
            // An empty result equals neither true nor false, so a connect that never reported back
            // fails here too.
            EXPECT_EQ(result, wire->answers);
        }
        return r;
    }

    // Turns the event loop until `done` holds, for at most 2000 rounds. The 5 is the longest, in
    // milliseconds, that a round may go on handling events and not a pause, so the limit is a
    // count and not a time. A failed ASSERT leaves this helper alone; the caller goes on.
    static void waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done());
    }

    // The device sends a message from `source`.
    void deliver(const std::string& ns, const Json& payload, const std::string& source = "receiver-0") {
        // Builds the frame that write() above takes apart, with source and destination swapped
        // round: field 2 now names the device's side and field 3 the sender.
        std::string body;
        stringField(body, 2, source);
        stringField(body, 3, "sender-0");
        stringField(body, 4, ns);
        stringField(body, 6, payload.dump());
        const auto n = uint32_t(body.size());
        // The length goes first as four bytes, highest first: a body of 300 bytes is preceded by
        // 0, 0, 1, 44. The braces build the string from separate chars, so the zero bytes are
        // kept.
        wire->events.received(std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body);
    }
    // Reports the app that LAUNCH asks for as running. The transport id is the address to which
    // the renderer then sends its media messages.
    void receiverRuns(const std::string& transport = "web-7") {
        deliver(kReceiverNS, {{"type", "RECEIVER_STATUS"},
                              {"status", {{"applications", {{{"appId", "CC1AD845"}, {"transportId", transport}}}}}}});
    }
    // The source is fixed to "web-7" and the session to 11, so this suits tests that keep the
    // default transport of receiverRuns().
    void mediaState(const std::string& state, double time, const std::string& idleReason = "") {
        Json s{{"mediaSessionId", 11}, {"playerState", state}, {"currentTime", time}};
        if (!idleReason.empty()) s["idleReason"] = idleReason;
        deliver(kMedia, {{"type", "MEDIA_STATUS"}, {"status", {s}}}, "web-7");
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const Sent& s : wire->sent) out.push_back(s.type());
        return out;
    }
    // Searches from the newest frame back, and throws when there is none so that the test fails
    // there. The reference points into the vector of frames: use it before the renderer writes
    // again, as growth may move them.
    const Sent& last(const std::string& type) const {
        for (auto it = wire->sent.rbegin(); it != wire->sent.rend(); ++it)
            if (it->type() == type) return *it;
        throw std::runtime_error("nothing sent of type " + type);
    }

    NetworkDevice device;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    ManualClock clock;
    // Copied into the renderer by make(), so a test that needs other times must change them before
    // that call.
    CastChannel::Timing timing{0, 0};
    bool serveFiles = true;
    bool holdURLs = false;
    // Replies kept back while holdURLs is set, in the order they were asked for; the test runs
    // them when it wants them to arrive.
    std::deque<std::function<void()>> held;
};

using V = std::vector<std::string>;

TEST_F(CastRendererTest, OnlyChromecastsGetOne) {
    NetworkDevice upnp = device;
    upnp.kind = NetworkDevice::UPnP{"http://10.0.0.9/ctl", std::nullopt};
    EXPECT_EQ(CastRenderer::make(upnp), nullptr);
}

TEST_F(CastRendererTest, SessionOpensWithConnectAndStatusAndTakesTheDeviceVolume) {
    auto r = make();
    EXPECT_EQ(types(), (V{"CONNECT", "GET_STATUS"}));
    EXPECT_EQ(wire->sent[0].destination, "receiver-0");
    EXPECT_EQ(wire->sent[1].payload["requestId"], 2);
    deliver(kReceiverNS, {{"type", "RECEIVER_STATUS"}, {"status", {{"volume", {{"level", 0.3}}}}}});
    deliver(kReceiverNS, {{"type", "RECEIVER_STATUS"}, {"status", {{"volume", {{"level", 0.9}}}}}});
    // The first level heard is kept: the later 0.9 does not replace 0.3.
    EXPECT_EQ(r->initialVolume(), 0.3);
    deliver(kHeartbeat, {{"type", "PING"}}, "receiver-0");
    EXPECT_EQ(last("PONG").destination, "receiver-0");
    r->heartbeat();
    EXPECT_EQ(types().back(), "PING");  // no media status asked while nothing plays
}

TEST_F(CastRendererTest, FirstPlayLaunchesTheReceiverThenLoadsTheFirstCastableTrack) {
    auto r = make();
    Track dsd = track(1, "/m/a.flac");
    dsd.isDSD = true;
    // The first track is refused for its DSD flag despite the .flac path, the second for its .dsf
    // path with no flag set. The third has its extension in capitals and must still pass, so a
    // play at index 0 lands on index 2.
    r->setQueue({dsd, track(2, "/m/b.dsf"), track(3, "/m/C.FLAC")});
    r->handle(CoreCommand::play(0, 12));
    r->handle(CoreCommand::play(0, 15));  // the second play before the receiver runs wins
    EXPECT_EQ(types(), (V{"CONNECT", "GET_STATUS", "LAUNCH", "LAUNCH"}));
    EXPECT_EQ(last("LAUNCH").payload["appId"], "CC1AD845");
    CoreStatus s = r->status();
    // The index already points at the track to be loaded while the receiver is still being
    // launched.
    EXPECT_EQ(s.index, 2);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.loading, "Abriendo el reproductor en Salón…");

    receiverRuns();
    // The transport needs its own CONNECT before the LOAD. This is an ASSERT because the next
    // lines read the frames by position.
    ASSERT_EQ(types(), (V{"CONNECT", "GET_STATUS", "LAUNCH", "LAUNCH", "CONNECT", "LOAD"}));
    EXPECT_EQ(wire->sent[4].destination, "web-7");
    const Sent& load = last("LOAD");
    EXPECT_EQ(load.destination, "web-7");
    EXPECT_EQ(load.payload["currentTime"], 15.0);
    EXPECT_EQ(load.payload["autoplay"], true);
    EXPECT_FALSE(load.payload.contains("mediaSessionId"));
    const Json& media = load.payload["media"];
    EXPECT_EQ(media["contentId"], "http://10.0.0.2:5000/m/tok3/track.flac");
    EXPECT_EQ(media["contentType"], "audio/flac");
    EXPECT_EQ(media["streamType"], "BUFFERED");
    EXPECT_EQ(media["metadata"], (Json{{"metadataType", 3}, {"title", "Title 3"}, {"artist", "Artist"},
                                       {"albumName", "Album"}, {"trackNumber", 3}}));
    EXPECT_EQ(r->status().loading, "Enviando «Title 3» a Salón…");

    receiverRuns();  // the same transport again changes nothing
    EXPECT_EQ(wire->sent.size(), 6u);
}

TEST_F(CastRendererTest, PositionFollowsTheDeviceAndTheCommands) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac", 100), track(2, "/m/b.flac")});
    // With the receiver already running, the play below sends its LOAD straight away, without a
    // LAUNCH.
    receiverRuns();
    r->handle(CoreCommand::play(0, 0));
    r->handle(CoreCommand::seek(30));  // no media session yet: held back, the status moves
    EXPECT_EQ(r->status().position, 30);
    EXPECT_EQ(types().back(), "LOAD");
    mediaState("BUFFERING", 0);
    EXPECT_EQ(r->status().loading, "Cargando «Title 1»…");
    // The first media status names the session, which releases the seek held back above.
    EXPECT_EQ(last("SEEK").payload["currentTime"], 30.0);
    mediaState("PLAYING", 40);
    EXPECT_FALSE(r->status().loading);
    clock.advance(2.7);
    // Between messages the position is the last reported time plus the time elapsed since: 40 +
    // 2.7 = 42.7.
    EXPECT_NEAR(r->status().position, 42.7, 1e-9);
    r->handle(CoreCommand::pause(true));
    EXPECT_EQ(last("PAUSE").payload["mediaSessionId"], 11);
    clock.advance(5);
    // The pause takes effect in the status at once, without a message from the device, so these 5
    // s add nothing.
    EXPECT_NEAR(r->status().position, 42.7, 1e-9);
    r->handle(CoreCommand::pause(false));
    EXPECT_EQ(types().back(), "PLAY");
    clock.advance(100);
    // Resumed at 42.7, 100 s more would give 142.7; the track lasts 100.
    EXPECT_DOUBLE_EQ(r->status().position, 100);  // never past the track's end
    r->handle(CoreCommand::seek(10));
    EXPECT_EQ(last("SEEK").payload["currentTime"], 10.0);
    r->heartbeat();
    // While a track plays, the heartbeat also asks the transport for the media status. The
    // GET_STATUS of the connect went to the receiver, so a new one must have been sent.
    EXPECT_EQ(last("GET_STATUS").destination, "web-7");
    EXPECT_FALSE(last("GET_STATUS").payload.contains("mediaSessionId"));
}

TEST_F(CastRendererTest, EndOfTrackStartsTheNextOneAndEndOfQueueStops) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac"), track(2, "/m/b.flac")});
    receiverRuns();
    r->handle(CoreCommand::play(0, 0));
    mediaState("IDLE", 0, "FINISHED");  // within 2 s of the LOAD: the LOAD's own
    EXPECT_EQ(r->status().index, 0);
    // Passes the 2 s in which an IDLE is taken for the LOAD's own. Each LOAD starts that time
    // anew, so the second track needs its own advance below.
    clock.advance(2.5);
    mediaState("IDLE", 200, "FINISHED");
    EXPECT_EQ(r->status().index, 1);
    EXPECT_EQ(last("LOAD").payload["media"]["contentId"], "http://10.0.0.2:5000/m/tok2/track.flac");
    EXPECT_EQ(last("LOAD").payload["currentTime"], 0.0);
    clock.advance(2.5);
    mediaState("IDLE", 200, "FINISHED");
    CoreStatus s = r->status();
    EXPECT_FALSE(s.index);
    EXPECT_FALSE(s.playing);
}

TEST_F(CastRendererTest, FailureOnTheLastTrackEndsThePlayLikeTheEnd) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac")});
    receiverRuns();
    r->handle(CoreCommand::play(0, 0));
    // Past the 2 s after the LOAD, so that the IDLE is taken as the fate of this track.
    clock.advance(3);
    mediaState("IDLE", 0, "ERROR");
    CoreStatus s = r->status();
    EXPECT_EQ(s.error, "Salón no pudo reproducir «Title 1».");
    EXPECT_EQ(s.errorSerial, kCastErrorSerialBase + 1);
    // Playing on would hide the end from the player's repeat.
    EXPECT_FALSE(s.playing);
    // A refusal that comes after the play has ended still replaces the error shown.
    deliver(kMedia, {{"type", "LOAD_FAILED"}}, "web-7");
    EXPECT_EQ(r->status().error, "Salón no acepta este archivo.");
}

TEST_F(CastRendererTest, StopDuringALoadReachesTheDeviceOnceItNamesTheSession) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac")});
    receiverRuns();
    r->handle(CoreCommand::play(0, 0));
    r->handle(CoreCommand::stop());
    // The STOP has to name a session and none is known yet, so the LOAD is still the last frame.
    EXPECT_EQ(types().back(), "LOAD");
    mediaState("BUFFERING", 0);
    EXPECT_EQ(last("STOP").payload["mediaSessionId"], 11);
    // The device has just reported BUFFERING, yet the stop given earlier stands.
    EXPECT_FALSE(r->status().playing);
}

TEST_F(CastRendererTest, AURLArrivingAfterANewerPlayIsDropped) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac")});
    receiverRuns();
    holdURLs = true;
    r->handle(CoreCommand::play(0, 0));
    r->handle(CoreCommand::stop());
    r->handle(CoreCommand::play(0, 50));
    ASSERT_EQ(held.size(), 2u);
    // The older reply runs first, when the play at 50 is already the current one: it must send no
    // LOAD, and the second must send the one counted below.
    for (auto& fn : held) fn();
    // types() builds a new vector at each call, so one copy is kept to take both iterators from.
    const auto t = types();
    ASSERT_EQ(std::count(t.begin(), t.end(), "LOAD"), 1);
    EXPECT_EQ(last("LOAD").payload["currentTime"], 50.0);

    serveFiles = false;
    holdURLs = false;
    r->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(r->status().error, "No se pudo preparar «Title 1».");
}

TEST_F(CastRendererTest, VolumeIsTheSquareRootOfTheLevelWithinBounds) {
    auto r = make();
    // Levels next to each other differ, so if one SET_VOLUME were not sent, last() would find the
    // level before it and the check would fail. The root of 0.25 is exactly 0.5, which allows an
    // exact comparison.
    const std::pair<double, double> cases[] = {{0.25, 0.5}, {2, 1}, {-1, 0}, {1, 1}};
    for (const auto& [given, level] : cases) {
        r->setVolume(given);
        EXPECT_EQ(last("SET_VOLUME").payload["volume"]["level"], level) << given;
        EXPECT_EQ(last("SET_VOLUME").destination, "receiver-0");
    }
}

TEST_F(CastRendererTest, HiResIsReportedAtTheDeviceLimitWithItsSourceKept) {
    auto r = make();
    Track t = track(1, "/m/a.flac");
    t.sampleRate = 192000;
    t.bitDepth = 32;
    r->setQueue({t});
    r->handle(CoreCommand::play(0, 0));
    // The output is already described while the receiver is being launched; no device message is
    // needed for it.
    const CoreStatus s = r->status();
    EXPECT_EQ(s.output.streamRate, 96000);
    EXPECT_EQ(s.output.deviceRate, 96000);
    EXPECT_EQ(s.output.physicalBits, 24);
    EXPECT_EQ(s.output.deviceUID, "net:Chromecast-abc");
    EXPECT_EQ(s.output.transport, "Chromecast");
    EXPECT_EQ(s.source->sampleRate, 192000);
    EXPECT_EQ(s.decode, "Archivo original → Salón (Chromecast)");
}

TEST_F(CastRendererTest, ReceiverGoneOrClosedIsFollowed) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac"), track(2, "/m/b.flac")});
    receiverRuns();
    r->handle(CoreCommand::play(0, 0));
    deliver(kReceiverNS, {{"type", "RECEIVER_STATUS"}, {"status", Json::object()}});
    // The same loss reported twice counts as one error: the serial below is still the base plus 1.
    deliver(kReceiverNS, {{"type", "RECEIVER_STATUS"}, {"status", Json::object()}});
    CoreStatus s = r->status();
    EXPECT_EQ(s.error, "Salón ha pasado a otra app.");
    EXPECT_EQ(s.errorSerial, kCastErrorSerialBase + 1);
    EXPECT_FALSE(s.playing);

    receiverRuns("web-8");
    deliver(kConnection, {{"type", "CLOSE"}}, "receiver-0");  // not the transport: ignored
    r->handle(CoreCommand::play(1, 0));
    // The play goes straight to the new transport, so the CLOSE from "receiver-0" did not end it.
    EXPECT_EQ(last("LOAD").destination, "web-8");
    deliver(kConnection, {{"type", "CLOSE"}}, "web-8");
    r->handle(CoreCommand::play(0, 0));
    // Once the transport itself has closed, a play has to launch the receiver again.
    EXPECT_EQ(types().back(), "LAUNCH");
}

TEST_F(CastRendererTest, RemovingThePlayingTrackStopsTheDevice) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac"), track(2, "/m/b.flac")});
    receiverRuns();
    r->handle(CoreCommand::play(1, 0));
    // Makes the session known; without it the STOP at the end would be held back, as it is for a
    // stop during a load.
    mediaState("PLAYING", 1);
    r->setQueue({track(2, "/m/b.flac"), track(1, "/m/a.flac")});
    // The playing track is followed by its id: track 2 moves from index 1 to 0 and goes on
    // playing.
    EXPECT_EQ(r->status().index, 0);
    r->setQueue({track(1, "/m/a.flac")});
    EXPECT_FALSE(r->status().playing);
    EXPECT_EQ(types().back(), "STOP");
}

TEST_F(CastRendererTest, LosingTheConnectionIsToldOnlyWhilePlaying) {
    auto r = make();
    wire->events.ended();
    EXPECT_FALSE(r->status().error);
    // This renderer takes over the wire's events, so the second ended() below reaches it and not
    // the idle one.
    auto playing = make();
    playing->setQueue({track(1, "/m/a.flac")});
    // The receiver never runs in this test: a play still waiting for its launch counts as playing
    // when the connection is lost.
    playing->handle(CoreCommand::play(0, 0));
    wire->events.ended();
    EXPECT_EQ(playing->status().error, "Se ha perdido la conexión con Salón.");
    EXPECT_FALSE(playing->status().playing);
    // A play with nothing to carry it says so and does not pretend to start.
    playing->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(playing->status().error, "No hay conexión con Salón.");
    EXPECT_FALSE(playing->status().playing);
}

TEST_F(CastRendererTest, ADeviceThatNeverAnswersFailsTheConnectWithAReason) {
    wire->answers = false;
    auto r = make();
    EXPECT_EQ(r->status().error, "No se pudo conectar con Salón: no responde");
    EXPECT_TRUE(wire->closed);
    // Not even the CONNECT may be written before the connection is ready.
    EXPECT_TRUE(wire->sent.empty());
}

// The session is up but breaks before its first status came: the connect
// fails with the reason, so the player keeps playing where it plays now
// instead of handing the music to a device it cannot reach.
TEST_F(CastRendererTest, ASessionThatBreaksBeforeTheConnectIsDoneFailsIt) {
    // Set before make(), which copies it. The grace keeps the connect pending after the session is
    // up, leaving time for the break below.
    timing.grace = 0.2;
    auto r = make(false);
    std::optional<bool> result;
    r->connect([&](bool ok) { result = ok; });
    ASSERT_FALSE(result);
    wire->events.ended();
    // Waits in real time, up to 10 s, since the manual clock is not advanced here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(result, false);
    EXPECT_EQ(r->status().error, "No se pudo conectar con Salón: conexión cerrada");
}

TEST_F(CastRendererTest, HugeFrameEndsTheConnection) {
    auto r = make();
    r->setQueue({track(1, "/m/a.flac")});
    r->handle(CoreCommand::play(0, 0));
    // A header announcing 2147483647 bytes with no body after it: the length alone must end the
    // connection, without waiting for the rest.
    wire->events.received(std::string("\x7f\xff\xff\xff", 4));
    EXPECT_TRUE(wire->closed);
    EXPECT_EQ(r->status().error, "Se ha perdido la conexión con Salón.");
}

TEST(CastPins, FirstKeyIsPinnedAndAnotherIsRefused) {
    Settings settings(test::testRoot() + "/pins-settings.json");
    CastPins pins(settings);
    EXPECT_TRUE(pins.admit("a", "Cocina", "11"));
    EXPECT_TRUE(pins.admit("a", "Cocina", "11"));
    EXPECT_FALSE(pins.admit("a", "Cocina", "22"));
    // Keys are compared per device id, so "b" may use the key that was refused for "a".
    EXPECT_TRUE(pins.admit("b", "Salón", "22"));
    // The refused key left no trace: "a" still has "11".
    EXPECT_EQ(settings.value("cast.certificatePins"),
              (Json{{"a", {{"key", "11"}, {"name", "Cocina"}}}, {"b", {{"key", "22"}, {"name", "Salón"}}}}));
}

// A renewed key is never taken by itself: the user trusts it, or forgets the
// pin; either way the device is let in again.
TEST(CastPins, ANewKeyWaitsForTheUserWhoTrustsItOrForgetsThePin) {
    Settings settings(test::testRoot() + "/pins-trust.json");
    settings.set("cast.certificatePins", Json{{"a", "11"}});  // as pins were kept before they had names
    CastPins pins(settings);
    int changes = 0;
    QObject::connect(&pins, &CastPins::changed, [&] { ++changes; });
    // A pin in the old form is read with an empty name, until the device is next let in and tells
    // it.
    EXPECT_EQ(pins.pinned(), (std::vector<CastPins::Pinned>{{"a", ""}}));
    EXPECT_FALSE(pins.keyChanged("a"));
    pins.trustNewKey("a");  // nothing was offered: nothing changes
    EXPECT_FALSE(pins.admit("a", "Cocina", "22"));
    EXPECT_TRUE(pins.keyChanged("a"));
    EXPECT_FALSE(pins.admit("a", "Cocina", "22"));  // still refused until the user says so
    // Both refusals count, though the second offered the same key again.
    EXPECT_EQ(changes, 2);
    pins.trustNewKey("a");
    EXPECT_FALSE(pins.keyChanged("a"));
    EXPECT_TRUE(pins.admit("a", "Cocina", "22"));
    // Trusting the new key replaces the pin and does not add to it: the old key is now the one
    // refused.
    EXPECT_FALSE(pins.admit("a", "Cocina", "11"));

    EXPECT_TRUE(pins.admit("b", "Salón", "33"));
    EXPECT_EQ(pins.pinned(), (std::vector<CastPins::Pinned>{{"a", "Cocina"}, {"b", "Salón"}}));
    pins.forget("a");
    // The refusal of "11" just above had left another key on offer; forgetting the pin drops that
    // as well.
    EXPECT_FALSE(pins.keyChanged("a"));
    EXPECT_EQ(pins.pinned(), (std::vector<CastPins::Pinned>{{"b", "Salón"}}));
    EXPECT_TRUE(pins.admit("a", "Cocina", "44"));  // pinned again on first use
    // After the two refusals come the trust (3), the name learnt on the next admission (4), the
    // refusal of "11" (5), the pin of "b" (6), the forgetting (7) and the new pin of "a" (8).
    EXPECT_EQ(changes, 8);  // each refusal, trust, new pin, learnt name and forgetting
}

}  // namespace
}  // namespace quavel
