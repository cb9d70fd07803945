// The UPnP renderer against a scripted device: what it sends, how it follows
// the device's reports, and what the player reads from it. Time moves on a
// manual clock; the test runs each poll itself.

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

#include "Network/UPnPRenderer.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// A device that answers at once from its script, or holds the answers back
// while `hold` is set. Its requests go in turn on one lane, as the real
// control sends them: one it does not answer (`silent`, `neverAnswers`)
// holds up those sent after it in turn, until it runs out its time
// (timeOut()) or the device answers again (wake()).
class ScriptedDevice : public UPnPControl {
public:
    struct Sent {
        std::string url, service, action;
        UPnPSoap::Arguments arguments;
        Dropped dropped;
        Order order;
        std::string arg(const std::string& name) const {
            for (const auto& [k, v] : arguments)
                if (k == name) return v;
            return "<none>";
        }
    };

    std::vector<Sent> sent;
    std::string transportState = "STOPPED";
    std::string relTime = "0:00:00";
    std::string trackURI;
    std::string mute = "0";                         // its mute, as GetMute reads and SetMute sets it
    std::map<std::string, UPnPSoap::Reply> faults;  // action → reply
    std::map<std::string, std::string> values;      // extra reply values; its CurrentVolume as SetVolume sets it
    std::map<std::string, uint64_t> servedBytes;    // media token → bytes the media server sent
    bool unreachable = false;
    bool ignoresMute = false;                       // takes SetMute, and its mute stays as it was
    bool volumeUnmutes = false;                     // a SetVolume ends its mute too
    int losesMutes = 0;                             // takes and reports this many SetMute 1, and sounds on
    bool mutedForReal = false;                      // what it sounds like
    bool serveFiles = true;
    bool hold = false;
    std::string holdOnly;                           // an action whose replies alone are held
    std::deque<std::function<void()>> held;
    bool silent = false;                            // answers nothing (stopped where it was)
    std::string neverAnswers;                       // an action it leaves unanswered

    std::function<void(ScriptedDevice&)> beforeReply;  // sets what it reports from the time, say
    std::function<double()> stamp;                     // stamps each answer as it gives it, as the real control does

    void send(const std::string& url, const std::string& service, const std::string& action,
              UPnPSoap::Arguments arguments, Reply done, Dropped dropped = nullptr,
              Order order = Order::inTurn) override {
        sent.push_back({url, service, action, arguments, dropped, order});
        if (order == Order::inTurn && (!lane.empty() || silent || action == neverAnswers))
            return lane.push_back({action, arguments, std::move(done)});
        if (silent) return aside.push_back({action, arguments, std::move(done)});
        respond(action, arguments, done);
    }
    // The follow-up reaches it before any request waiting, and its answer comes after the first's.
    void sendThen(const std::string& url, const std::string& service, const std::string& action,
                  UPnPSoap::Arguments arguments, Reply done, Follow follow, Dropped dropped = nullptr) override {
        send(url, service, action, std::move(arguments),
             [this, url, service, done = std::move(done), follow = std::move(follow)](const UPnPSoap::Reply& r) {
                 std::optional<FollowUp> next = follow(r);
                 struct After {
                     bool firstDone = false;
                     std::optional<UPnPSoap::Reply> reply;
                 };
                 const auto after = std::make_shared<After>();
                 if (next)
                     send(url, service, next->action, next->arguments,
                          [after, then = next->done](const UPnPSoap::Reply& r) {
                              if (after->firstDone) then(r);
                              else after->reply = r;
                          },
                          nullptr, Order::atOnce);
                 done(r);
                 after->firstDone = true;
                 if (after->reply) next->done(*after->reply);
             },
             dropped);
    }
    // The request it left unanswered runs out its time; those after it go on.
    void timeOut() {
        UPnPSoap::Reply r;
        r.error = "Timeout was reached";
        std::deque<Waiting> late = std::move(aside);
        aside.clear();
        if (!lane.empty()) {
            late.push_back(std::move(lane.front()));
            lane.pop_front();
        }
        for (Waiting& w : late) w.done(r);
        drain();
    }
    // It answers again, what waits for it first.
    void wake() {
        silent = false;
        neverAnswers.clear();
        std::deque<Waiting> late = std::move(aside);
        aside.clear();
        for (Waiting& w : late) respond(w.action, w.arguments, w.done);
        drain();
    }
    // Still waiting for it.
    bool waiting(const std::string& action) const {
        return std::any_of(lane.begin(), lane.end(), [&](const Waiting& w) { return w.action == action; }) ||
               std::any_of(aside.begin(), aside.end(), [&](const Waiting& w) { return w.action == action; });
    }

    void respond(const std::string& action, const UPnPSoap::Arguments& arguments, const Reply& done) {
        if (beforeReply) beforeReply(*this);
        UPnPSoap::Reply r;
        r.status = 200;
        if (unreachable) {
            r.status = 0;
            r.error = "Connection refused";
        } else if (faults.count(action)) {
            r = faults.at(action);
        } else if (action == "GetTransportInfo") {
            r.values["CurrentTransportState"] = transportState;
        } else if (action == "GetPositionInfo") {
            r.values["RelTime"] = relTime;
            r.values["TrackURI"] = trackURI;
        } else if (action == "GetMute") {
            r.values["CurrentMute"] = mute;
        } else if (action == "SetMute" && !ignoresMute) {
            for (const auto& [k, v] : arguments)
                if (k == "DesiredMute") mute = v;
            if (mute == "1" && losesMutes > 0) --losesMutes;
            else mutedForReal = mute == "1";
        } else if (action == "SetVolume") {
            for (const auto& [k, v] : arguments)
                if (k == "DesiredVolume") values["CurrentVolume"] = v;
            if (volumeUnmutes) {
                mute = "0";
                mutedForReal = false;
            }
        }
        for (const auto& [k, v] : values) r.values.emplace(k, v);
        if (stamp) r.answeredAt = stamp();
        if (action == holdOnly) return held.push_back([done, r] { done(r); });
        deliver([done, r] { done(r); });
    }
    struct Waiting {
        std::string action;
        UPnPSoap::Arguments arguments;
        Reply done;
    };
    std::deque<Waiting> lane, aside;
    void drain() {
        while (!lane.empty() && !silent && lane.front().action != neverAnswers) {
            Waiting w = std::move(lane.front());
            lane.pop_front();
            respond(w.action, w.arguments, w.done);
        }
    }
    void mediaURL(const Track& track, const std::string& peer, URLReply done) override {
        EXPECT_EQ(peer, "10.0.0.9");
        std::optional<std::string> url;
        if (serveFiles) url = "http://10.0.0.2:5000/m/tok" + std::to_string(track.id) + "/track.flac";
        deliver([done, url] { done(url); });
    }
    std::optional<uint64_t> served(const std::string& token) const override {
        const auto it = servedBytes.find(token);
        if (it == servedBytes.end()) return std::nullopt;
        return it->second;
    }
    void deliver(std::function<void()> fn) {
        if (hold) held.push_back(std::move(fn));
        else fn();
    }
    void release() {
        hold = false;
        while (!held.empty()) {
            auto fn = std::move(held.front());
            held.pop_front();
            fn();
        }
    }
    // Heard: playing by the reports it gives, neither muted nor at volume 0.
    bool sounding() const {
        const auto volume = values.find("CurrentVolume");
        return transportState == "PLAYING" && !mutedForReal && (volume == values.end() || volume->second != "0");
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(s.action);
        return out;
    }
    const Sent* last(const std::string& action) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->action == action) return &*it;
        return nullptr;
    }
};

NetworkDevice renderer(bool withRendering = true) {
    NetworkDevice d;
    d.id = "uuid:r1";
    d.name = "Salón";
    d.host = "10.0.0.9";
    d.port = 49152;
    NetworkDevice::UPnP k;
    k.avTransport = "http://10.0.0.9:49152/av";
    if (withRendering) k.rendering = "http://10.0.0.9:49152/rc";
    d.kind = k;
    return d;
}

std::vector<Track> tracks(int n) {
    std::vector<Track> out;
    for (int i = 1; i <= n; ++i) {
        Track t;
        t.id = 100 + i;
        t.title = "Track " + std::to_string(i);
        t.path = "/music/" + std::to_string(i) + ".flac";
        t.duration = 200;
        t.codec = "FLAC";
        t.sampleRate = 96000;
        t.bitDepth = 24;
        t.channels = 2;
        t.lossless = true;
        out.push_back(t);
    }
    return out;
}

class UPnPRendererTest : public ::testing::Test {
protected:
    std::shared_ptr<UPnPRenderer> make(bool withRendering = true, UPnPOwed* owing = nullptr) {
        UPnPRenderer::Options o;
        o.control = device;
        o.clock = &clock;
        o.runTimer = false;
        o.owed = owing ? owing : &owed;
        return UPnPRenderer::make(renderer(withRendering), o);
    }
    // A run of the program whose settings are in `file`, where what it owes the devices is kept.
    struct Run {
        std::unique_ptr<Settings> settings;
        std::unique_ptr<UPnPOwed> owed;
    };
    Run startRun(const std::string& file) {
        Run run;
        run.settings = std::make_unique<Settings>(file);
        run.owed = std::make_unique<UPnPOwed>(*run.settings, device);
        return run;
    }
    // The run quits: its renderer shut down, its settings written.
    void quit(Run& run) {
        if (r) r->shutdown();
        r.reset();
        EXPECT_TRUE(run.settings->flush());
        run.owed.reset();
        run.settings.reset();
    }
    // Reports from the device for one poll.
    void report(const std::string& state, const std::string& rel, const std::string& uri = {}) {
        device->transportState = state;
        device->relTime = rel;
        device->trackURI = uri;
        r->poll();
    }
    // The first of two tracks played from the top, the device's clock at 0
    // until it turns 0.75 s after; `beforeTurn` runs just before that report.
    void playToFirstTurn(const std::function<void()>& beforeTurn = {}) {
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:00", urlOf(101));
        clock.advance(0.7);
        report("PLAYING", "0:00:00", urlOf(101));
        clock.advance(0.05);
        if (beforeTurn) beforeTurn();
        report("PLAYING", "0:00:01", urlOf(101));
    }
    // A device that says paused and whose clock then stands still for half a
    // second: one to end paused is heard again only after that.
    void reportPaused(const std::string& rel) {
        report("PAUSED_PLAYBACK", rel);
        clock.advance(0.5);
        report("PAUSED_PLAYBACK", rel);
    }
    // Told to play from `at` and paused at once: a hand-over that ends
    // paused once the device has played two seconds silenced.
    void pausedHandOver(double at) {
        r->handle(CoreCommand::play(0, at));
        r->handle(CoreCommand::pause(true));
        report("PLAYING", "0:00:00");
        clock.advance(2);
        report("PLAYING", "0:00:02");
        reportPaused("0:00:02");
    }
    // A new renderer told to play from `at` and paused at once, its device
    // then playing two seconds silenced: the Pause goes out (its answer held
    // back when `holdOnly` says so).
    void pausedOnItsWay(double at, const std::string& holdOnly = {}) {
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, at));
        report("PLAYING", "0:00:00");
        r->handle(CoreCommand::pause(true));
        device->holdOnly = holdOnly;
        clock.advance(2);
        report("PLAYING", "0:00:02");
    }
    // A new renderer whose device has played the first of `n` tracks from its top for three seconds.
    void playedThreeSeconds(int n, bool withRendering = true) {
        device = std::make_shared<ScriptedDevice>();
        r = make(withRendering);
        r->setQueue(tracks(n));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:00", urlOf(101));
        clock.advance(3);
        report("PLAYING", "0:00:03", urlOf(101));
    }
    // What was sent from `start` on, polls left out; SetMute and SetVolume with their values.
    std::vector<std::string> since(size_t start) const {
        std::vector<std::string> out;
        for (size_t i = start; i < device->sent.size(); ++i) {
            const auto& s = device->sent[i];
            if (s.action.rfind("Get", 0) == 0) continue;
            if (s.action == "SetMute") out.push_back("SetMute " + s.arg("DesiredMute"));
            else if (s.action == "SetVolume") out.push_back("SetVolume " + s.arg("DesiredVolume"));
            else out.push_back(s.action);
        }
        return out;
    }
    static std::string urlOf(int64_t id) { return "http://10.0.0.2:5000/m/tok" + std::to_string(id) + "/track.flac"; }

    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    ManualClock clock;
    Settings settings{test::makeTempDir("upnp") + "/settings.json"};
    UPnPOwed owed{settings, device};
    std::shared_ptr<UPnPRenderer> r = make();
};

TEST_F(UPnPRendererTest, OnlyUPnPDevicesAndTheirVolume) {
    NetworkDevice cast = renderer();
    cast.kind = NetworkDevice::Cast{};
    EXPECT_EQ(UPnPRenderer::make(cast), nullptr);

    device->values["CurrentVolume"] = "40";
    bool connected = false;
    r->connect([&](bool ok) { connected = ok; });
    EXPECT_TRUE(connected);
    EXPECT_EQ(r->initialVolume(), 0.4);
    EXPECT_EQ(device->last("GetVolume")->url, "http://10.0.0.9:49152/rc");
    EXPECT_EQ(device->last("GetVolume")->arg("Channel"), "Master");

    for (const auto& [v, level] : std::vector<std::pair<double, std::string>>{{0.25, "50"}, {1.7, "100"}, {-1, "0"}, {0.16, "40"}}) {
        r->setVolume(v);
        EXPECT_EQ(device->last("SetVolume")->arg("DesiredVolume"), level) << v;
    }

    auto plain = make(false);
    const size_t before = device->sent.size();
    connected = false;
    plain->connect([&](bool ok) { connected = ok; });
    plain->setVolume(0.5);
    EXPECT_TRUE(connected);
    EXPECT_EQ(device->sent.size(), before);
    EXPECT_EQ(plain->initialVolume(), std::nullopt);
}

// Chosen, a renderer gets from the player the volume read from it: one its
// owner muted, which ends its mute at any SetVolume (gmediarender), is sent
// no volume it already has, and stays muted. A new volume goes out.
TEST_F(UPnPRendererTest, ChoosingARendererSendsNoVolumeItHasAndKeepsItsOwnersMute) {
    device->values["CurrentVolume"] = "37";
    device->mute = "1";
    device->mutedForReal = true;
    device->volumeUnmutes = true;
    r->connect([](bool) {});
    ASSERT_EQ(r->initialVolume(), 0.37);
    const double gain = *r->initialVolume() * *r->initialVolume();  // the player's volume law
    r->setVolume(gain);
    r->setVolume(gain);
    EXPECT_EQ(device->last("SetVolume"), nullptr);
    EXPECT_TRUE(device->mutedForReal);
    r->setVolume(0.25);
    ASSERT_NE(device->last("SetVolume"), nullptr);
    EXPECT_EQ(device->last("SetVolume")->arg("DesiredVolume"), "50");
}

TEST_F(UPnPRendererTest, ConnectingFailsOnlyWhenTheDeviceCannotBeReached) {
    device->faults["GetVolume"] = UPnPSoap::Reply{{}, "Invalid Action", 500};
    bool connected = false;
    r->connect([&](bool ok) { connected = ok; });
    EXPECT_TRUE(connected) << "a device that answers with a fault still plays";
    EXPECT_EQ(r->initialVolume(), std::nullopt);

    device->unreachable = true;
    auto gone = make();
    connected = true;
    gone->connect([&](bool ok) { connected = ok; });
    EXPECT_FALSE(connected);
    EXPECT_EQ(gone->status().errorSerial, kUPnPErrorSerialBase + 1);
    // Named in words the user can act on, not the transport's.
    EXPECT_EQ(gone->status().error, "Salón no respondió.");
    test::ScopedLanguage english("en");
    auto goneToo = make();
    goneToo->connect([](bool) {});
    EXPECT_EQ(goneToo->status().error, "Salón did not answer.");
}

TEST_F(UPnPRendererTest, PlayHandsOverTheTrackAndAnnouncesTheNext) {
    r->setQueue(tracks(3));
    r->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(device->actions(), (std::vector<std::string>{"SetAVTransportURI", "Play", "SetNextAVTransportURI"}));
    EXPECT_EQ(device->sent[0].arg("CurrentURI"), urlOf(101));
    EXPECT_NE(device->sent[0].arg("CurrentURIMetaData").find("<dc:title>Track 1</dc:title>"), std::string::npos);
    EXPECT_EQ(device->sent[1].arg("Speed"), "1");
    EXPECT_EQ(device->sent[2].arg("NextURI"), urlOf(102));

    const CoreStatus s = r->status();
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.trackID, 101);
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.loading);
    EXPECT_EQ(s.errorSerial, kUPnPErrorSerialBase);
    EXPECT_EQ(s.output.deviceUID, "net:uuid:r1");
    EXPECT_EQ(s.output.deviceName, "Salón");
    EXPECT_EQ(s.output.transport, "UPnP/DLNA");
    EXPECT_EQ(s.output.streamRate, 96000);
    EXPECT_EQ(s.output.physicalBits, 24);
    EXPECT_EQ(s.source->codec, "FLAC");
    EXPECT_NE(s.decode.find("Salón"), std::string::npos);

    // Positions run on between polls while the device plays.
    report("PLAYING", "0:00:10");
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(r->status().position, 10.5);
}

// A start at a position (a hand-over of a playing track) is heard only from
// there: silenced, played until its sound is going, paused, sought to the
// whole second below (the device drops a Seek's fraction), played, and heard
// once its sound reaches the position. The position shows the start position
// until then and runs from that Play; a clock that lags after it does not
// take it back. After a seek while it plays, which it
// sounds from only a while later, the position shown does not run ahead of
// its reports.
TEST_F(UPnPRendererTest, AStartAtAPositionIsHeardOnlyFromThere) {
    using V = std::vector<std::string>;
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 95.72));
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play"}));
    EXPECT_TRUE(r->status().loading);
    report("TRANSITIONING", "0:00:00");
    report("PLAYING", "0:00:00");
    clock.advance(1);
    report("PLAYING", "0:00:01");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play"})) << "its sound is not going yet";
    EXPECT_DOUBLE_EQ(r->status().position, 95.72);
    clock.advance(1);
    report("PLAYING", "0:00:02");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause"}));
    EXPECT_DOUBLE_EQ(r->status().position, 95.72);
    report("PAUSED_PLAYBACK", "0:00:02");
    const V played{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "Play", "SetNextAVTransportURI"};
    EXPECT_EQ(since(0), played);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:01:35.000") << "the whole second below";
    EXPECT_EQ(device->last("Seek")->arg("Unit"), "REL_TIME");
    EXPECT_FALSE(r->status().loading);
    EXPECT_FALSE(r->status().paused);
    EXPECT_DOUBLE_EQ(r->status().position, 95);
    clock.advance(0.5);
    report("PLAYING", "0:01:35");
    EXPECT_EQ(since(0), played) << "its sound is not at the position yet";
    clock.advance(0.25);
    report("PLAYING", "0:01:35");
    V heard = played;
    heard.push_back("SetMute 0");
    EXPECT_EQ(since(0), heard);
    clock.advance(0.75);
    report("PLAYING", "0:01:36");
    EXPECT_DOUBLE_EQ(r->status().position, 96.5);

    r->handle(CoreCommand::seek(60));
    for (int i = 0; i < 3; ++i) {
        clock.advance(1);
        report("PLAYING", "0:01:00");
    }
    EXPECT_LE(r->status().position, 62) << "the device still says 60";
}

// A Pause while a playing hand-over is still silenced on its way to the
// position (before or after the device answered its Play) is a Pause before
// its sound is heard: the device stays silenced until it reports paused, even
// one that dropped a Pause sent that soon after its Play, and ends paused at
// the pause point, heard as its owner had it; resumed, it plays from there.
TEST_F(UPnPRendererTest, APauseWhileAHandOverIsSilencedOnItsWayEndsPausedUnheard) {
    using V = std::vector<std::string>;
    for (const bool beforePlayAnswered : {false, true}) {
        SCOPED_TRACE(beforePlayAnswered ? "before its Play was answered" : "after its Play was answered");
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 95.72));
        report("PLAYING", "0:00:00");
        clock.advance(2);
        report("PLAYING", "0:00:02");
        if (beforePlayAnswered) device->holdOnly = "Play";
        report("PAUSED_PLAYBACK", "0:00:02");
        ASSERT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "Play", "SetNextAVTransportURI"}));
        const size_t paused = device->sent.size();
        clock.advance(0.2);
        r->handle(CoreCommand::pause(true));
        EXPECT_TRUE(r->status().paused);
        device->holdOnly.clear();
        device->release();
        // The device took its Play and drops whatever came right after it.
        for (int i = 0; i < 4; ++i) {
            clock.advance(0.25);
            report("PLAYING", "0:01:35");
            EXPECT_EQ(device->mute, "1") << "heard while shown paused";
        }
        reportPaused("0:01:36");
        EXPECT_EQ(device->mute, "0");
        EXPECT_EQ(device->last("Seek")->arg("Target"), "0:01:35.000") << "back at the pause point";
        EXPECT_TRUE(r->status().paused);
        EXPECT_DOUBLE_EQ(r->status().position, 95);
        const V sent = since(paused);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "Play"), 0) << "it stays paused";
        const size_t resumed = device->sent.size();
        r->handle(CoreCommand::pause(false));
        EXPECT_EQ(since(resumed), (V{"Play"}));
        clock.advance(1);
        report("PLAYING", "0:01:36");
        EXPECT_EQ(device->mute, "0");
        EXPECT_FALSE(r->status().paused);
    }
}

TEST_F(UPnPRendererTest, AStartPositionIsSoughtOnceTheDevicePlays) {
    // A seek just after a start that plays, shown at once where it will
    // land, and sought however close it is: not in the moment after its
    // Play, when a device may drop a Seek.
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(1, 0));
    report("PLAYING", "0:00:00");
    const size_t sought = device->sent.size();
    r->handle(CoreCommand::seek(2.4));
    EXPECT_EQ(device->sent.size(), sought) << "just told to play";
    EXPECT_DOUBLE_EQ(r->status().position, 2);
    clock.advance(0.5);
    report("PLAYING", "0:00:00");
    ASSERT_GT(device->sent.size(), sought);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:02.000");

    const size_t before = device->sent.size();
    r->handle(CoreCommand::play(1, 0.8));
    report("PLAYING", "0:00:01");
    for (size_t i = before; i < device->sent.size(); ++i) EXPECT_NE(device->sent[i].action, "Seek");

    // A start position not applied yet belongs to its start: a newer start
    // or a stop drops it, so no other track is sought to it.
    for (const CoreCommand& newer : {CoreCommand::play(0, 0), CoreCommand::stop()}) {
        r->handle(CoreCommand::play(1, 120));
        r->handle(newer);
        EXPECT_LT(r->status().position, 1);
        const size_t sent = device->sent.size();
        report("PLAYING", "0:00:01");
        for (size_t i = sent; i < device->sent.size(); ++i) EXPECT_NE(device->sent[i].action, "Seek");
    }
}

// Paused before the device had the track, as a hand-over from a pause is:
// muted all along so none of it is heard; each step waits for the device to
// report what the last one asked for (a device takes no Pause before it
// plays, one paused before its clock has run two seconds resumes late, and
// none takes a Seek before it is paused); the start position is sought to the
// whole second below it, as some devices drop the fraction, and shown
// there; the next track is announced only then.
TEST_F(UPnPRendererTest, APausedHandOverIsSilentAndLandsAtTheWholeSecondBelow) {
    r->setQueue(tracks(2));
    device->hold = true;
    r->handle(CoreCommand::play(0, 95.72));
    r->handle(CoreCommand::pause(true));
    EXPECT_TRUE(device->sent.empty());
    EXPECT_TRUE(r->status().paused);
    device->release();
    using V = std::vector<std::string>;
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play"}));
    report("TRANSITIONING", "0:00:00");
    EXPECT_TRUE(r->status().loading);
    EXPECT_DOUBLE_EQ(r->status().position, 95.72);
    report("PLAYING", "0:00:00");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play"})) << "its clock has not moved yet";
    clock.advance(1);
    report("PLAYING", "0:00:01");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play"})) << "its clock has run a second only";
    clock.advance(1);
    report("PLAYING", "0:00:02");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause"}));
    report("PLAYING", "0:00:02");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause"})) << "not paused yet";
    EXPECT_DOUBLE_EQ(r->status().position, 95.72);
    reportPaused("0:00:02");
    EXPECT_EQ(since(0), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "SetMute 0", "SetNextAVTransportURI"}));
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:01:35.000");
    EXPECT_EQ(device->last("SetMute")->url, "http://10.0.0.9:49152/rc");
    EXPECT_FALSE(r->status().loading);
    EXPECT_DOUBLE_EQ(r->status().position, 95) << "where the device really is";
    clock.advance(5);
    report("PAUSED_PLAYBACK", "0:01:35");
    EXPECT_TRUE(r->status().paused);
    EXPECT_DOUBLE_EQ(r->status().position, 95);

    // Resumed, the clock runs at once; a report in whole seconds agrees with
    // it and does not take it back; a device that lags holds it.
    r->handle(CoreCommand::pause(false));
    EXPECT_EQ(device->sent.back().action, "Play");
    clock.advance(0.6);
    EXPECT_DOUBLE_EQ(r->status().position, 95.6);
    const size_t before = device->sent.size();
    report("PLAYING", "0:01:35");
    EXPECT_EQ(device->sent.size(), before + 2) << "a poll, and no second seek";
    EXPECT_DOUBLE_EQ(r->status().position, 95.6);
    std::vector<double> shown;
    for (const char* rel : {"0:01:35", "0:01:35", "0:01:35", "0:01:37", "0:01:38"}) {
        clock.advance(1);
        shown.push_back(r->status().position);
        report("PLAYING", rel);
        shown.push_back(r->status().position);
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_LE(shown.back(), 99.3);
    EXPECT_GE(shown.back(), 98);

    // Resumed before the device had the track: it plays from the start
    // position, heard only from there.
    device->hold = true;
    r->handle(CoreCommand::play(1, 30));
    r->handle(CoreCommand::pause(true));
    r->handle(CoreCommand::pause(false));
    const size_t start = device->sent.size();
    device->release();
    EXPECT_EQ(since(start), (V{"SetAVTransportURI", "SetMute 1", "Play"}));
    report("PLAYING", "0:00:00");
    clock.advance(2);
    report("PLAYING", "0:00:02");
    report("PAUSED_PLAYBACK", "0:00:02");
    EXPECT_EQ(since(start), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "SetMute 0", "Play"}));
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:30.000");

    // Resumed while the device was still getting ready: on the same way,
    // sought at or below the pause point and heard from there.
    const size_t third = device->sent.size();
    device->hold = true;
    r->handle(CoreCommand::play(0, 12.5));
    r->handle(CoreCommand::pause(true));
    device->release();
    report("PLAYING", "0:00:00");
    r->handle(CoreCommand::pause(false));
    clock.advance(2);
    report("PLAYING", "0:00:02");
    report("PAUSED_PLAYBACK", "0:00:02");
    EXPECT_EQ(since(third), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "SetMute 0", "Play",
                               "SetNextAVTransportURI"}));
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:12.000");
    EXPECT_FALSE(r->status().paused);

    // Resumed while it was being paused: sought, heard and played on.
    const size_t fourth = device->sent.size();
    device->hold = true;
    r->handle(CoreCommand::play(0, 20));
    r->handle(CoreCommand::pause(true));
    device->release();
    report("PLAYING", "0:00:00");
    clock.advance(2);
    report("PLAYING", "0:00:02");
    r->handle(CoreCommand::pause(false));
    report("PAUSED_PLAYBACK", "0:00:02");
    EXPECT_EQ(since(fourth), (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "SetMute 0", "Play",
                               "SetNextAVTransportURI"}));

    // Stopped during one, the device is not left muted; one without volume
    // control is not muted at all.
    const size_t fifth = device->sent.size();
    device->hold = true;
    r->handle(CoreCommand::play(0, 20));
    r->handle(CoreCommand::pause(true));
    device->release();
    r->handle(CoreCommand::stop());
    EXPECT_EQ(since(fifth), (V{"SetAVTransportURI", "SetMute 1", "Play", "Stop", "SetMute 0"}));
    r = make(false);
    r->setQueue(tracks(2));
    const size_t sixth = device->sent.size();
    device->hold = true;
    r->handle(CoreCommand::play(0, 20));
    r->handle(CoreCommand::pause(true));
    device->release();
    EXPECT_EQ(since(sixth), (V{"SetAVTransportURI", "Play"}));
}

// A seek while a track is still on its way (a paused hand-over above all)
// is where the start lands, not a Seek the device is not ready for.
TEST_F(UPnPRendererTest, ASeekDuringAHandOverIsWhereItLands) {
    r->setQueue(tracks(3));
    device->hold = true;
    r->handle(CoreCommand::play(0, 40));
    r->handle(CoreCommand::pause(true));
    device->release();
    report("PLAYING", "0:00:00");
    r->handle(CoreCommand::seek(70.4));
    EXPECT_EQ(device->last("Seek"), nullptr) << "the device is not paused yet";
    EXPECT_DOUBLE_EQ(r->status().position, 70) << "shown where it will land";
    clock.advance(2);
    report("PLAYING", "0:00:02");
    reportPaused("0:00:02");
    ASSERT_NE(device->last("Seek"), nullptr);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:01:10.000");
    EXPECT_DOUBLE_EQ(r->status().position, 70);
    EXPECT_TRUE(r->status().paused);

    // A start that plays: the device is sought once it plays.
    device->hold = true;
    r->handle(CoreCommand::play(1, 0));
    r->handle(CoreCommand::seek(100));
    const size_t before = device->sent.size();
    device->release();
    EXPECT_EQ(since(before), (std::vector<std::string>{"SetAVTransportURI", "Play", "SetNextAVTransportURI"}));
    clock.advance(0.5);
    report("PLAYING", "0:00:00");
    ASSERT_NE(device->last("Seek"), nullptr);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:01:40.000");
}

// A device that refuses the Pause gets it again the next time it reports
// playing, and one that never plays is given up on: the player is not left
// showing the track as still on its way, nor the device muted.
TEST_F(UPnPRendererTest, APausedHandOverOutlastsARefusedPauseAndGivesUpOnADeviceThatNeverPlays) {
    r->setQueue(tracks(2));
    device->hold = true;
    r->handle(CoreCommand::play(0, 40));
    r->handle(CoreCommand::pause(true));
    device->release();
    device->faults["Pause"] = UPnPSoap::Reply{{}, "Transition not available", 500};
    report("PLAYING", "0:00:00");
    clock.advance(2);
    report("PLAYING", "0:00:02");
    device->faults.clear();
    report("PLAYING", "0:00:02");
    reportPaused("0:00:02");
    const std::vector<std::string> actions = device->actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "Pause"), 2);
    ASSERT_NE(device->last("Seek"), nullptr);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:40.000");

    device->hold = true;
    r->handle(CoreCommand::play(1, 40));
    r->handle(CoreCommand::pause(true));
    device->release();
    report("TRANSITIONING", "0:00:00");
    EXPECT_TRUE(r->status().loading);
    clock.advance(20);
    report("TRANSITIONING", "0:00:00");
    EXPECT_FALSE(r->status().loading);
    EXPECT_TRUE(r->status().paused);
    EXPECT_EQ(device->last("SetMute")->arg("DesiredMute"), "0");

    // A device that reports no clock at all is taken as ready after a few seconds of playing.
    const size_t before = device->sent.size();
    device->hold = true;
    r->handle(CoreCommand::play(0, 40));
    r->handle(CoreCommand::pause(true));
    device->release();
    report("PLAYING", "NOT_IMPLEMENTED");
    clock.advance(4);
    report("PLAYING", "NOT_IMPLEMENTED");
    EXPECT_EQ(since(before), (std::vector<std::string>{"SetAVTransportURI", "SetMute 1", "Play"}));
    clock.advance(1.5);
    report("PLAYING", "NOT_IMPLEMENTED");
    EXPECT_EQ(since(before), (std::vector<std::string>{"SetAVTransportURI", "SetMute 1", "Play", "Pause"}));
}

// A device that takes a hand-over's Pause and plays on (it dropped it) is
// asked again about once a second while it still plays, not given up on and
// stopped: it ends paused where it is to be, never heard meanwhile.
TEST_F(UPnPRendererTest, AHandOverAsksAgainForAPauseTheDeviceDropped) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        double at;
        std::string target;
    };
    for (const Case& c : {Case{"a paused hand-over", 40.6, "0:00:40.000"}, Case{"a pause right after a start", 0, "0:00:00.000"}}) {
        SCOPED_TRACE(c.name);
        pausedOnItsWay(c.at);
        ASSERT_EQ(device->actions().back(), "Pause");
        const size_t paused = device->sent.size() - 1;
        for (int i = 1; i <= 10; ++i) {
            clock.advance(0.15);
            report("PLAYING", UPnPSoap::hms(2 + std::floor(i * 0.15)));
            EXPECT_EQ(device->mute, "1") << "heard while shown paused";
        }
        EXPECT_EQ(since(paused), (V{"Pause", "Pause"})) << "asked again about once a second";
        reportPaused("0:00:05");
        const V sent = since(paused);
        EXPECT_EQ(V(sent.begin(), sent.begin() + std::min<size_t>(sent.size(), 4)), (V{"Pause", "Pause", "Seek", "SetMute 0"}));
        EXPECT_EQ(device->last("Seek")->arg("Target"), c.target);
        EXPECT_EQ(device->mute, "0");
        EXPECT_EQ(device->last("Stop"), nullptr);
        EXPECT_TRUE(r->status().paused);
        EXPECT_DOUBLE_EQ(r->status().position, std::floor(c.at));
    }
}

// A device silenced to end paused is heard again only once it says paused
// after taking the Pause, and its clock has then stood still for half a
// second: one may say paused while what its sink holds still plays, and a
// report read before it took the Pause tells nothing.
TEST_F(UPnPRendererTest, AHandOverEndingPausedIsHeardAgainOnlyOnceTheDeviceStandsStill) {
    struct Case {
        const char* name;
        double at;
    };
    for (const Case& c : {Case{"a paused hand-over", 40.6}, Case{"a pause right after a start", 0}}) {
        SCOPED_TRACE(c.name);
        pausedOnItsWay(c.at, "Pause");
        ASSERT_EQ(device->actions().back(), "Pause");
        // Said before the Pause was answered.
        report("PAUSED_PLAYBACK", "0:00:02");
        clock.advance(0.6);
        report("PAUSED_PLAYBACK", "0:00:02");
        EXPECT_EQ(device->mute, "1") << "heard before the device took the Pause";
        device->holdOnly.clear();
        device->release();
        report("PAUSED_PLAYBACK", "0:00:02");
        clock.advance(0.3);
        report("PAUSED_PLAYBACK", "0:00:03");  // its clock still moves
        clock.advance(0.4);
        report("PAUSED_PLAYBACK", "0:00:03");
        EXPECT_EQ(device->mute, "1") << "heard while its clock may still run";
        EXPECT_EQ(device->last("Seek"), nullptr);
        clock.advance(0.1);
        report("PAUSED_PLAYBACK", "0:00:03");
        EXPECT_EQ(device->mute, "0");
        ASSERT_NE(device->last("Seek"), nullptr);
        EXPECT_EQ(device->last("Seek")->arg("Target"), UPnPSoap::seekTarget(std::floor(c.at)));
        EXPECT_TRUE(r->status().paused);
        EXPECT_FALSE(r->status().loading);
    }
}

// A paused hand-over leaves the device as its owner had it, and plays
// nothing aloud whatever the device lacks: one its owner muted is neither
// muted nor unmuted; one that refuses mute is held at volume 0 and given its
// volume back (the user's newer one, if set meanwhile), and so is one that
// takes SetMute and stays unmuted; one that can be silenced neither way is
// paused as soon as it plays.
TEST_F(UPnPRendererTest, APausedHandOverLeavesTheDeviceAsItsOwnerHadIt) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        bool rendering;
        std::string mute;
        bool muteRefused;
        V afterFirstPlaying, all;
        bool muteIgnored = false;
    };
    for (const Case& c : std::vector<Case>{
             {"mutable", true, "0", false, {"SetAVTransportURI", "SetMute 1", "Play"},
              {"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Seek", "SetMute 0", "SetNextAVTransportURI"}},
             {"muted by its owner", true, "1", false, {"SetAVTransportURI", "Play"},
              {"SetAVTransportURI", "Play", "Pause", "Seek", "SetNextAVTransportURI"}},
             {"mute refused", true, "0", true, {"SetAVTransportURI", "SetMute 1", "SetVolume 0", "Play"},
              {"SetAVTransportURI", "SetMute 1", "SetVolume 0", "Play", "Pause", "Seek", "SetVolume 50",
               "SetNextAVTransportURI"}},
             {"mute ignored", true, "0", false, {"SetAVTransportURI", "SetMute 1", "SetVolume 0", "Play"},
              {"SetAVTransportURI", "SetMute 1", "SetVolume 0", "Play", "Pause", "Seek", "SetVolume 50",
               "SetNextAVTransportURI"},
              true},
             // Still playing two seconds after its Pause: asked again.
             {"no rendering control", false, "0", false, {"SetAVTransportURI", "Play", "Pause"},
              {"SetAVTransportURI", "Play", "Pause", "Pause", "Seek", "SetNextAVTransportURI"}},
         }) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedDevice>();
        device->mute = c.mute;
        device->values["CurrentVolume"] = "40";
        if (c.muteRefused) device->faults["SetMute"] = UPnPSoap::Reply{{}, "Invalid Action", 401};
        device->ignoresMute = c.muteIgnored;
        r = make(c.rendering);
        r->setQueue(tracks(2));
        device->hold = true;
        r->handle(CoreCommand::play(0, 40));
        r->handle(CoreCommand::pause(true));
        device->release();
        report("PLAYING", "0:00:00");
        EXPECT_EQ(since(0), c.afterFirstPlaying);
        r->setVolume(0.25);  // the user's, while it is silenced
        clock.advance(2);
        report("PLAYING", "0:00:02");
        reportPaused("0:00:02");
        V all = c.all;
        // Held muted, the user's volume goes out as the hand-over ends.
        if (c.rendering && !c.muteRefused && !c.muteIgnored)
            all.insert(std::find(all.begin(), all.end(), "Seek") + 1, "SetVolume 50");
        EXPECT_EQ(since(0), all);
        EXPECT_EQ(device->mute, c.mute);
        EXPECT_TRUE(r->status().paused);
        EXPECT_FALSE(r->status().loading);
    }
}

// Every way out of a hand-over leaves the device as its owner had it,
// however it was silenced: its own mute, and the volume the user set
// meanwhile. A device that stopped answering is given back once it answers
// again, and the next hand-over does not take the mute set here for its
// owner's. One that moves on by itself is heard on the next track.
TEST_F(UPnPRendererTest, EveryWayOutOfAHandOverLeavesTheDeviceAsItsOwnerHadIt) {
    struct Kind {
        const char* name;
        std::string mute;
        bool muteRefused = false;
        bool muteIgnored = false;
    };
    struct Way {
        const char* name;
        std::function<void()> out;
        bool answersLater = false;  // given back only once the device answers again
    };
    // Hears the hand-over out: the device reports paused, is sought and played, and its sound reaches 40.6.
    const auto heard = [&] {
        report("PAUSED_PLAYBACK", "0:00:02");
        clock.advance(0.3);
        report("PLAYING", "0:00:40");
    };
    const std::vector<Way> ways{
        {"heard at the position", [&] { heard(), clock.advance(0.3), report("PLAYING", "0:00:40"); }},
        {"stopped", [&] { r->handle(CoreCommand::stop()); }},
        {"a newer start", [&] { r->handle(CoreCommand::play(1, 0)); }},
        {"a newer start the device refuses",
         [&] {
             device->faults["SetAVTransportURI"] = UPnPSoap::Reply{{}, "Illegal MIME-type", 500};
             r->handle(CoreCommand::play(1, 0));
             device->faults.erase("SetAVTransportURI");
         }},
        {"given up", [&] {
             for (int i = 0; i < 110; ++i) {
                 clock.advance(0.15);
                 report("PLAYING", "0:00:02");
             }
         }},
        {"the device moves on by itself", [&] { heard(), report("PLAYING", "0:00:00", urlOf(102)); }},
        {"the device stops answering",
         [&] {
             device->unreachable = true;
             for (int i = 0; i < 7; ++i) {
                 clock.advance(1);
                 r->poll();
             }
             ASSERT_FALSE(r->status().playing);
             device->unreachable = false;
         },
         true},
    };
    const Kind kinds[] = {{"muted here", "0"},
                          {"muted by its owner", "1"},
                          {"held at volume 0, mute refused", "0", true},
                          {"held at volume 0, mute ignored", "0", false, true}};
    for (const Kind& kind : kinds) {
        for (const Way& way : ways) {
            SCOPED_TRACE(::testing::Message() << kind.name << ", " << way.name);
            device = std::make_shared<ScriptedDevice>();
            device->mute = kind.mute;
            device->mutedForReal = kind.mute == "1";
            device->values["CurrentVolume"] = "40";
            if (kind.muteRefused) device->faults["SetMute"] = UPnPSoap::Reply{{}, "Invalid Action", 401};
            device->ignoresMute = kind.muteIgnored;
            r = make();
            r->setQueue(tracks(3));
            r->handle(CoreCommand::play(0, 40.6));
            report("PLAYING", "0:00:00");
            r->setVolume(0.25);  // the user's, while it is silenced
            clock.advance(2);
            report("PLAYING", "0:00:02");
            ASSERT_EQ(device->actions().back(), "Pause");
            ASSERT_TRUE(device->mutedForReal || device->values["CurrentVolume"] == "0");
            way.out();
            const auto asItsOwnerHadIt = [&](const char* when) {
                EXPECT_EQ(device->mute, kind.mute) << when;
                EXPECT_EQ(device->values["CurrentVolume"], "50") << when;
            };
            if (!way.answersLater) asItsOwnerHadIt("right after");
            // The next use of the device, and a hand-over after it.
            r->handle(CoreCommand::play(2, 0));
            report("PLAYING", "0:00:00");
            asItsOwnerHadIt("once it answers again");
            pausedHandOver(30);
            EXPECT_TRUE(r->status().paused);
            EXPECT_FALSE(r->status().loading);
            asItsOwnerHadIt("after the next hand-over");
        }
    }
}

// What a device lost while a hand-over held it silent is owed (its unmute,
// its volume) outlives the renderer: kept when another output is chosen or
// the program quits before it answers, and given once it answers, chosen or
// not, in this run or after a restart; chosen again, its mute or volume set
// here is not read as its owner's.
TEST_F(UPnPRendererTest, WhatALostDeviceIsOwedIsGivenOnceItAnswersAcrossAChoiceAndARestart) {
    struct Kind {
        const char* name;
        bool muteRefused;
    };
    enum class Then { chosenAgain, answersUnchosen, answersAfterARestart };
    for (const Kind kind : {Kind{"muted here", false}, Kind{"held at volume 0", true}}) {
        for (const Then then : {Then::chosenAgain, Then::answersUnchosen, Then::answersAfterARestart}) {
            SCOPED_TRACE(::testing::Message() << kind.name << ", then " << int(then));
            const std::string file = test::makeTempDir("owed") + "/settings.json";
            auto ownSettings = std::make_unique<Settings>(file);
            auto ownOwed = std::make_unique<UPnPOwed>(*ownSettings, device);
            device = std::make_shared<ScriptedDevice>();
            device->values["CurrentVolume"] = "40";
            if (kind.muteRefused) device->faults["SetMute"] = UPnPSoap::Reply{{}, "Invalid Action", 401};
            UPnPRenderer::Options o;
            o.control = device;
            o.clock = &clock;
            o.runTimer = false;
            o.owed = ownOwed.get();
            r = UPnPRenderer::make(renderer(), o);
            r->setQueue(tracks(2));
            r->handle(CoreCommand::play(0, 40.6));
            report("PLAYING", "0:00:00");
            ASSERT_TRUE(device->mute == "1" || device->values["CurrentVolume"] == "0");
            device->unreachable = true;
            for (int i = 0; i < 7; ++i) {
                clock.advance(1);
                r->poll();
            }
            ASSERT_FALSE(r->status().playing);
            // Another output chosen, or the program quits, before it answers.
            r->shutdown();
            r.reset();
            ownOwed->payUndriven();
            device->unreachable = false;
            const auto asItsOwnerHadIt = [&](const char* when) {
                EXPECT_EQ(device->mute, "0") << when;
                EXPECT_EQ(device->values["CurrentVolume"], "40") << when;
            };
            switch (then) {
            case Then::chosenAgain:
                r = UPnPRenderer::make(renderer(), o);
                r->connect([](bool) {});
                EXPECT_EQ(r->initialVolume(), 0.4) << "its volume set here read as its owner's";
                r->setQueue(tracks(2));
                pausedHandOver(30);
                EXPECT_TRUE(r->status().paused);
                asItsOwnerHadIt("after the next hand-over");
                break;
            case Then::answersUnchosen:
                ownOwed->payUndriven();
                asItsOwnerHadIt("once it answers");
                break;
            case Then::answersAfterARestart:
                ASSERT_TRUE(ownSettings->flush());
                ownOwed.reset();
                ownSettings = std::make_unique<Settings>(file);
                ownOwed = std::make_unique<UPnPOwed>(*ownSettings, device);
                ownOwed->payUndriven();
                asItsOwnerHadIt("once it answers after a restart");
                break;
            }
            EXPECT_FALSE(ownOwed->owed("uuid:r1")) << "still owed once given";
            r.reset();
        }
    }
}

// A device lost while a hand-over held it muted, the program quit and started
// again, the device back still playing the last run's track: the URL is known
// as ours across the restart, so the device is stopped before it is unmuted,
// whether no renderer drives it or it is chosen again. One that plays another
// control point's source meanwhile is only unmuted.
TEST_F(UPnPRendererTest, AnOwedUnmuteAfterARestartStopsTheLastRunsTrackFirst) {
    struct Case {
        const char* name;
        std::string uri;  // what the device plays once it answers
        bool chosenAgain;
        std::vector<std::string> sent;
    };
    const std::string radio = "http://10.0.0.7/radio.mp3";
    for (const Case& c : {Case{"ours, undriven", urlOf(101), false, {"Stop", "SetMute 0"}},
                          Case{"ours, chosen again", urlOf(101), true, {"Stop", "SetMute 0"}},
                          Case{"another's, undriven", radio, false, {"SetMute 0"}},
                          Case{"another's, chosen again", radio, true, {"SetMute 0"}}}) {
        SCOPED_TRACE(c.name);
        const std::string file = test::makeTempDir("owed") + "/settings.json";
        device = std::make_shared<ScriptedDevice>();
        device->servedBytes["tok101"] = 1 << 20;  // this run's media server serves it
        Run run = startRun(file);
        r = make(true, run.owed.get());
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 40.6));
        report("PLAYING", "0:00:00", urlOf(101));
        ASSERT_EQ(device->mute, "1");
        device->unreachable = true;
        for (int i = 0; i < 7; ++i) {
            clock.advance(1);
            r->poll();
        }
        ASSERT_FALSE(r->status().playing);
        quit(run);

        // The next run: its media server issued nothing yet; the device answers, playing on muted.
        device->servedBytes.clear();
        device->unreachable = false;
        device->transportState = "PLAYING";
        device->trackURI = c.uri;
        run = startRun(file);
        const size_t back = device->sent.size();
        if (c.chosenAgain) {
            r = make(true, run.owed.get());
            r->connect([](bool) {});
        } else {
            run.owed->payUndriven();
        }
        EXPECT_EQ(since(back), c.sent);
        EXPECT_FALSE(run.owed->owed("uuid:r1")) << "still owed once given";
        r.reset();
    }
}

// Quit while the device does not answer: frozen a while before, said gone,
// or in the middle of a call. The Stop the quit could not give is owed, kept
// across the restart, and given once the device answers, before anything
// else; a device that plays another control point's source by then is left
// playing.
TEST_F(UPnPRendererTest, AStopAQuitCouldNotGiveIsOwedAndGivenAfterARestart) {
    enum class Silent { frozenBefore, saidGone, midCall };
    for (const Silent how : {Silent::frozenBefore, Silent::saidGone, Silent::midCall}) {
        for (const bool ours : {true, false}) {
            SCOPED_TRACE(::testing::Message() << int(how) << (ours ? ", ours" : ", another's"));
            const std::string file = test::makeTempDir("owed") + "/settings.json";
            device = std::make_shared<ScriptedDevice>();
            Run run = startRun(file);
            r = make(true, run.owed.get());
            r->setQueue(tracks(2));
            r->handle(CoreCommand::play(0, 0));
            report("PLAYING", "0:00:00", urlOf(101));
            clock.advance(10);
            report("PLAYING", "0:00:10", urlOf(101));
            switch (how) {
            case Silent::frozenBefore:
                device->silent = true;
                r->poll();
                clock.advance(1.5);
                break;
            case Silent::saidGone:
                device->unreachable = true;
                for (int i = 0; i < 7; ++i) {
                    clock.advance(1);
                    r->poll();
                }
                ASSERT_FALSE(r->status().playing);
                break;
            case Silent::midCall:
                device->neverAnswers = "Seek";
                r->handle(CoreCommand::seek(30));
                break;
            }
            r->shutdown();
            r.reset();
            run.owed->payUndriven();  // asked before the quit: it still does not answer
            quit(run);

            // The next run, the device back, playing on.
            device = std::make_shared<ScriptedDevice>();
            device->transportState = "PLAYING";
            device->trackURI = ours ? urlOf(101) : "http://10.0.0.7/radio.mp3";
            run = startRun(file);
            run.owed->payUndriven();
            EXPECT_EQ(since(0), ours ? std::vector<std::string>{"Stop"} : std::vector<std::string>{});
            EXPECT_FALSE(run.owed->owed("uuid:r1")) << "still owed once given";
        }
    }
}

// A device whose SetVolume also ends its mute (gmediarender does): the user's
// volume while a hand-over holds it muted waits for the hand-over's end, so
// it is not heard meanwhile, and is the volume it is left with.
TEST_F(UPnPRendererTest, AVolumeSetWhileAHandOverHoldsTheDeviceMutedWaitsForItsEnd) {
    for (const std::string ownerMute : {"0", "1"}) {
        SCOPED_TRACE(ownerMute == "1" ? "muted by its owner" : "unmuted");
        device = std::make_shared<ScriptedDevice>();
        device->mute = ownerMute;
        device->mutedForReal = ownerMute == "1";
        device->volumeUnmutes = true;
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 40));
        r->handle(CoreCommand::pause(true));
        report("PLAYING", "0:00:00");
        r->setVolume(0.25);
        EXPECT_TRUE(device->mutedForReal) << "heard while shown paused";
        clock.advance(2);
        report("PLAYING", "0:00:02");
        EXPECT_TRUE(device->mutedForReal) << "heard while shown paused";
        reportPaused("0:00:02");
        EXPECT_TRUE(r->status().paused);
        ASSERT_TRUE(device->last("SetVolume"));
        EXPECT_EQ(device->last("SetVolume")->arg("DesiredVolume"), "50");
        const auto all = since(0);
        const auto at = [&](const char* what) { return std::find(all.begin(), all.end(), what) - all.begin(); };
        EXPECT_GT(at("SetVolume 50"), at("Seek")) << "sent while the hand-over held it muted";
    }
}

// The user's volume set while the hand-over still asks a device for its mute,
// which it then refuses: the volume goes out before the device is held at 0,
// and is the one it is given back.
TEST_F(UPnPRendererTest, AVolumeSetWhileAMuteIsAskedForIsGivenBackWhenMuteIsRefused) {
    device->values["CurrentVolume"] = "40";
    device->faults["SetMute"] = UPnPSoap::Reply{{}, "Invalid Action", 401};
    r->setQueue(tracks(2));
    device->holdOnly = "SetMute";
    r->handle(CoreCommand::play(0, 40));
    r->handle(CoreCommand::pause(true));
    r->setVolume(0.25);
    device->values["CurrentVolume"] = "50";  // what the device reads once the user's volume reached it
    device->holdOnly.clear();
    device->release();
    report("PLAYING", "0:00:00");
    clock.advance(2);
    report("PLAYING", "0:00:02");
    reportPaused("0:00:02");
    EXPECT_EQ(since(0), (std::vector<std::string>{"SetAVTransportURI", "SetMute 1", "SetVolume 50", "SetVolume 0",
                                                  "Play", "Pause", "Seek", "SetVolume 50", "SetNextAVTransportURI"}));
}

// A device that refuses Pause (optional for a renderer) is asked a few
// times, not at every poll; to end paused it is stopped, shown paused at the
// position itself, and never heard. Resumed, the track starts there again:
// sought while it plays, silenced, to the second before, and heard once its
// clock has got to the position (a clock in whole seconds: as much past its
// second's start; one with a fraction: past the time it reports).
TEST_F(UPnPRendererTest, ADeviceThatRefusesPauseIsNeverHeardWhileShownPaused) {
    using V = std::vector<std::string>;
    for (const bool fraction : {false, true}) {
        SCOPED_TRACE(fraction ? "a clock with a fraction" : "a clock in whole seconds");
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        device->faults["Pause"] = UPnPSoap::Reply{{}, "Transition not available", 701};
        device->hold = true;
        r->handle(CoreCommand::play(0, 40.6));
        r->handle(CoreCommand::pause(true));
        device->release();
        report("PLAYING", "0:00:00");
        for (int i = 0; i < 100 && !device->last("Stop"); ++i) {
            clock.advance(0.15);
            report("PLAYING", UPnPSoap::hms(std::floor(i * 0.15)));
        }
        const V sent = since(0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "Pause"), 3);
        EXPECT_EQ(sent, (V{"SetAVTransportURI", "SetMute 1", "Play", "Pause", "Pause", "Pause", "Stop", "SetMute 0",
                           "SetNextAVTransportURI"}));
        EXPECT_TRUE(r->status().paused);
        EXPECT_FALSE(r->status().loading);
        EXPECT_DOUBLE_EQ(r->status().position, 40.6);
        report("STOPPED", "0:00:00");
        clock.advance(60);
        report("STOPPED", "0:00:00");
        EXPECT_TRUE(r->status().paused);
        EXPECT_DOUBLE_EQ(r->status().position, 40.6);

        const size_t resumed = device->sent.size();
        r->handle(CoreCommand::pause(false));
        EXPECT_EQ(since(resumed), (V{"SetAVTransportURI", "SetMute 1", "Play"}));
        report("PLAYING", "0:00:00");
        clock.advance(2);
        report("PLAYING", "0:00:02");
        EXPECT_EQ(since(resumed), (V{"SetAVTransportURI", "SetMute 1", "Play", "Seek"})) << "no Pause asked again";
        EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:39.000");
        EXPECT_DOUBLE_EQ(r->status().position, 40.6);
        clock.advance(0.5);
        report("PLAYING", fraction ? "0:00:39.500" : "0:00:39");
        clock.advance(0.15);
        report("PLAYING", fraction ? "0:00:40.150" : "0:00:40");
        EXPECT_EQ(device->mute, "1") << "heard before the position";
        // Heard as its clock gets to 40.6.
        const double silent = fraction ? 0.45 : 0.6;
        clock.advance(silent - 0.1);
        report("PLAYING", "0:00:40");
        EXPECT_EQ(device->mute, "1") << "heard before the position";
        clock.advance(0.1);
        report("PLAYING", "0:00:40");
        EXPECT_EQ(device->mute, "0") << "not heard from the position";
        EXPECT_EQ(since(resumed), (V{"SetAVTransportURI", "SetMute 1", "Play", "Seek", "SetNextAVTransportURI", "SetMute 0"}));
        EXPECT_FALSE(r->status().paused);
        EXPECT_NEAR(r->status().position, 40.6, 0.01);
        clock.advance(0.5);
        EXPECT_NEAR(r->status().position, 41.1, 0.01);
    }
}

// A playing hand-over to a device that refuses Pause: a report of its clock
// from before it took the Seek (still past the position's second) does not
// make it heard; its clock coming up to that second after the Seek does.
TEST_F(UPnPRendererTest, WithoutPauseAClockOfBeforeTheSeekIsNotTakenForThePosition) {
    using V = std::vector<std::string>;
    r->setQueue(tracks(2));
    device->faults["Pause"] = UPnPSoap::Reply{{}, "Transition not available", 701};
    r->handle(CoreCommand::play(0, 2.5));
    report("PLAYING", "0:00:00");
    for (int i = 1; i <= 40 && !device->last("Seek"); ++i) {
        clock.advance(0.15);
        report("PLAYING", UPnPSoap::hms(std::floor(i * 0.15)));
    }
    ASSERT_NE(device->last("Seek"), nullptr);
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:01.000");
    clock.advance(0.15);
    report("PLAYING", "0:00:03");
    clock.advance(0.15);
    report("PLAYING", "0:00:03");
    EXPECT_EQ(device->mute, "1") << "heard from before the position";
    clock.advance(0.15);
    report("PLAYING", "0:00:01");
    clock.advance(0.5);
    report("PLAYING", "0:00:01");
    clock.advance(0.15);
    report("PLAYING", "0:00:02");
    EXPECT_EQ(device->mute, "1") << "heard from before the position";
    clock.advance(0.5);
    report("PLAYING", "0:00:02");
    EXPECT_EQ(device->mute, "0");
    const V sent = since(0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Seek"), 1);
}

// A user's Pause before the device's sound got going (a device paused then
// resumes silent) silences it at once instead, and pauses it once its sound
// is going, back at the pause point; resumed, it is heard from there. One
// that cannot be silenced is paused at once, and if a resume then does not
// move its clock, the track is sent again at the position.
TEST_F(UPnPRendererTest, APauseRightAfterAStartEndsHeardOnResume) {
    using V = std::vector<std::string>;
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:00");
    clock.advance(0.5);
    const size_t paused = device->sent.size();
    r->handle(CoreCommand::pause(true));
    EXPECT_EQ(since(paused), (V{"SetMute 1"}));
    EXPECT_TRUE(r->status().paused);
    clock.advance(1);
    report("PLAYING", "0:00:01");
    EXPECT_EQ(since(paused), (V{"SetMute 1", "SetMute 1"})) << "silenced again while its sound is not going";
    clock.advance(1);
    report("PLAYING", "0:00:02");
    reportPaused("0:00:02");
    EXPECT_EQ(since(paused), (V{"SetMute 1", "SetMute 1", "Pause", "Seek", "SetMute 0"}));
    EXPECT_EQ(device->last("Seek")->arg("Target"), "0:00:00.000");
    EXPECT_TRUE(r->status().paused);
    r->handle(CoreCommand::pause(false));
    EXPECT_EQ(since(paused), (V{"SetMute 1", "SetMute 1", "Pause", "Seek", "SetMute 0", "Play"}));
    // Its sound going, a Pause is a Pause.
    report("PLAYING", "0:00:00");
    clock.advance(3);
    report("PLAYING", "0:00:03");
    const size_t later = device->sent.size();
    r->handle(CoreCommand::pause(true));
    EXPECT_EQ(since(later), (V{"Pause"}));

    r = make(false);
    r->setQueue(tracks(2));
    const size_t plain = device->sent.size();
    r->handle(CoreCommand::play(1, 0));
    report("PLAYING", "0:00:00");
    clock.advance(0.5);
    r->handle(CoreCommand::pause(true));
    clock.advance(10);
    report("PAUSED_PLAYBACK", "0:00:00");
    r->handle(CoreCommand::pause(false));
    for (int i = 0; i < 3; ++i) {
        clock.advance(1);
        report("PLAYING", "0:00:00");
    }
    EXPECT_EQ(since(plain), (V{"SetAVTransportURI", "Play", "Pause", "Play", "SetAVTransportURI", "Play"}));
    EXPECT_EQ(device->last("SetAVTransportURI")->arg("CurrentURI"), urlOf(102));
}

// A user's Pause the device refuses, or takes and then plays on (it dropped
// it), is asked again, the device silenced meanwhile: it is silent within
// 1.5 s, shown paused where it was paused, its clock standing. One that
// will not pause is stopped there, given back as its owner had it, and
// resumed from there.
TEST_F(UPnPRendererTest, AUserPauseTheDeviceRefusesOrDropsIsSilentAndShownPaused) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "dropped");
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:00");
        clock.advance(10);
        report("PLAYING", "0:00:10");
        if (refused) device->faults["Pause"] = UPnPSoap::Reply{{}, "Transition not available", 701};
        r->handle(CoreCommand::pause(true));
        double heardFor = 0;
        while (device->sounding() && !device->last("Stop") && heardFor < 5) {
            clock.advance(0.15);
            heardFor += 0.15;
            report("PLAYING", UPnPSoap::hms(10 + std::floor(heardFor)));
        }
        EXPECT_LE(heardFor, 1.5) << "heard while shown paused";
        for (int i = 0; i < 150 && !device->last("Stop"); ++i) {
            clock.advance(0.15);
            report("PLAYING", UPnPSoap::hms(12 + std::floor(i * 0.15)));
            EXPECT_TRUE(!device->sounding() || device->last("Stop")) << "heard while shown paused";
            EXPECT_TRUE(r->status().paused);
            EXPECT_DOUBLE_EQ(r->status().position, 10);
        }
        ASSERT_NE(device->last("Stop"), nullptr) << "a device that will not pause is stopped";
        EXPECT_EQ(device->mute, "0");
        report("STOPPED", "0:00:00");
        EXPECT_TRUE(r->status().paused);
        EXPECT_DOUBLE_EQ(r->status().position, 10);
        const size_t resumed = device->sent.size();
        r->handle(CoreCommand::pause(false));
        ASSERT_NE(device->last("SetAVTransportURI"), nullptr);
        EXPECT_EQ(since(resumed).front(), "SetAVTransportURI") << "started again there";
        EXPECT_DOUBLE_EQ(r->status().position, 10);
    }
}

// A user's Pause the device drops, or never answers, at any point of a track,
// its last second included, as it goes on by itself to the next track
// announced: silent within 1.5 s and shown paused, on whatever track it moved
// to. A device that never answers Pause is silenced beside the Pause it holds
// its other requests behind, and the user's Stop does not wait behind it.
TEST_F(UPnPRendererTest, APauseDroppedOrNeverAnsweredIsSilentWithinASecondAndAHalfOnAnyTrack) {
    for (const bool answers : {true, false}) {
        for (const double at : {10.0, 199.2, 199.45, 199.7, 199.95}) {
            SCOPED_TRACE(::testing::Message() << (answers ? "dropped" : "never answered") << ", paused at " << at);
            playedThreeSeconds(3);
            double deviceClock = at - 0.2;
            clock.advance(deviceClock - 3);
            report("PLAYING", UPnPSoap::hms(std::floor(deviceClock)), urlOf(101));
            clock.advance(0.2);
            deviceClock = at;
            if (!answers) device->neverAnswers = "Pause";
            const size_t paused = device->sent.size();
            r->handle(CoreCommand::pause(true));
            // It drops the first Pause; it takes the next one sent once it plays the next track.
            const auto pausedNow = [&] {
                const auto sent = since(paused);
                return answers && std::count(sent.begin(), sent.end(), "Pause") >= 2;
            };
            std::string uri = urlOf(101);
            double heardUntil = 0;
            for (double t = 0.15; t < 9; t += 0.15) {
                clock.advance(0.15);
                if (!pausedNow()) deviceClock += 0.15;
                if (deviceClock >= 200 && uri == urlOf(101)) {
                    deviceClock -= 200;
                    uri = urlOf(102);
                }
                report(pausedNow() ? "PAUSED_PLAYBACK" : "PLAYING", UPnPSoap::hms(std::floor(deviceClock)), uri);
                if (device->sounding()) heardUntil = t;
                EXPECT_TRUE(r->status().paused);
            }
            EXPECT_LE(heardUntil, 1.5) << "heard while shown paused";
            EXPECT_FALSE(device->sounding());
            if (answers) {
                EXPECT_EQ(r->status().index, at > 100 ? 1 : 0);
                EXPECT_EQ(device->mute, "0") << "given back once paused";
            } else {
                r->handle(CoreCommand::stop());
                EXPECT_FALSE(device->waiting("Stop")) << "the Stop waits behind the Pause the device leaves unanswered";
            }
        }
    }
}

// A user's Pause in a track's last second, on a device that answers the Pause
// and plays on regardless, or never answers it, as the device goes on by
// itself to the next track announced: nothing of that track is heard. One
// that cannot be silenced is stopped at the position.
TEST_F(UPnPRendererTest, APauseInATracksLastSecondLetsNothingOfTheNextTrackBeHeard) {
    struct Kind {
        const char* name;
        bool answers;
        bool rendering;
    };
    for (const Kind kind : {Kind{"ignored", true, true}, Kind{"never answered", false, true},
                            Kind{"never answered, no mute", false, false}}) {
        for (const double at : {199.15, 199.4, 199.7, 199.85}) {
            SCOPED_TRACE(::testing::Message() << kind.name << ", paused at " << at);
            const bool answers = kind.answers;
            playedThreeSeconds(3, kind.rendering);
            clock.advance(at - 3.1);
            report("PLAYING", UPnPSoap::hms(std::floor(at - 0.1)), urlOf(101));
            clock.advance(0.1);
            if (!answers) device->neverAnswers = "Pause";
            const size_t paused = device->sent.size();
            r->handle(CoreCommand::pause(true));
            double deviceClock = at;
            std::string uri = urlOf(101);
            for (int step = 1; step <= 60; ++step) {
                clock.advance(0.05);
                const auto sent = since(paused);
                const bool stopped = std::count(sent.begin(), sent.end(), "Stop") > 0;
                if (!stopped) deviceClock += 0.05;
                if (deviceClock >= 200 && uri == urlOf(101)) {
                    deviceClock -= 200;
                    uri = urlOf(102);
                }
                device->transportState = stopped ? "STOPPED" : "PLAYING";
                EXPECT_FALSE(uri == urlOf(102) && device->sounding()) << "the next track heard " << deviceClock << " s in";
                if (step % 3 == 0) report(device->transportState, UPnPSoap::hms(std::floor(deviceClock)), uri);
                EXPECT_TRUE(r->status().paused);
            }
        }
    }
}

// The user resumes after a Pause the device never answers. It plays on, and
// each Pause runs out its time 6 s after it reaches the device, holding up
// the polls meanwhile. Paused mid-track, or in a track's last second, where
// the device goes on by itself to the next track, silenced, and the renderer
// follows it there once the polls come through, holding it to the Pause.
// Resumed before that or after: nothing asks it to pause again, and it is
// heard within a second and a half, from the place shown, which then follows it.
TEST_F(UPnPRendererTest, AResumeAfterAPauseNeverAnsweredIsHeardFromThePlaceShownAtOnce) {
    for (const double pauseAt : {10.0, 199.6}) {
        for (const double resumeAfter : {2.0, 4.5, 8.0, 11.0}) {
            SCOPED_TRACE(::testing::Message() << "paused at " << pauseAt << ", resumed " << resumeAfter << " s after");
            playedThreeSeconds(2);
            clock.advance(pauseAt - 3.3);
            report("PLAYING", UPnPSoap::hms(std::floor(pauseAt - 0.3)), urlOf(101));
            clock.advance(0.3);
            device->neverAnswers = "Pause";
            r->handle(CoreCommand::pause(true));
            const double pausedAt = r->status().position;
            ASSERT_NEAR(pausedAt, pauseAt, 0.5);
            // The device: the track it plays and its clock, as a queue's place.
            int64_t deviceTrack = 101;
            double deviceClock = pausedAt;
            size_t seen = device->sent.size();
            double pauseSince = -1;  // when the Pause first in its lane reached it (-1: none is first)
            std::optional<double> resumedAt, heardAt, shownPlace, heardPlace;
            size_t resumed = 0;
            for (int step = 1; step <= 320; ++step) {
                clock.advance(0.05);
                const double t = step * 0.05;
                deviceClock += 0.05;
                if (deviceClock >= 200 && deviceTrack == 101) {
                    deviceClock -= 200;
                    deviceTrack = 102;
                }
                device->transportState = "PLAYING";
                device->relTime = UPnPSoap::hms(std::floor(deviceClock));
                device->trackURI = urlOf(deviceTrack);
                if (!device->lane.empty() && device->lane.front().action == "Pause") {
                    if (pauseSince < 0) pauseSince = t;
                    if (t - pauseSince >= 6 - 0.001) {
                        device->timeOut();
                        pauseSince = -1;
                    }
                } else {
                    pauseSince = -1;
                }
                if (!resumedAt && t >= resumeAfter - 0.001) {
                    EXPECT_FALSE(device->sounding()) << "heard while shown paused";
                    const CoreStatus shown = r->status();
                    EXPECT_TRUE(shown.paused);
                    resumedAt = t;
                    shownPlace = shown.index.value_or(-1) * 200 + shown.position;
                    resumed = device->sent.size();
                    r->handle(CoreCommand::pause(false));
                }
                for (; seen < device->sent.size(); ++seen)
                    if (device->sent[seen].action == "Seek")
                        deviceClock = UPnPSoap::seconds(device->sent[seen].arg("Target")).value_or(-1);
                if (resumedAt && !heardAt && device->sounding()) {
                    heardAt = t;
                    heardPlace = (deviceTrack - 101) * 200 + deviceClock;
                }
                if (step % 3 == 0) r->poll();
            }
            if (!heardAt) {
                ADD_FAILURE() << "never heard after the resume";
                continue;
            }
            EXPECT_LE(*heardAt - *resumedAt, 1.5);
            EXPECT_GE(*heardPlace, *shownPlace - 1) << "heard from " << *heardPlace << ", shown " << *shownPlace;
            EXPECT_LE(*heardPlace, *shownPlace + 0.5) << "heard from " << *heardPlace << ", shown " << *shownPlace;
            const auto after = since(resumed);
            EXPECT_EQ(std::count(after.begin(), after.end(), "Pause"), 0) << "asked to pause after the resume";
            EXPECT_TRUE(device->sounding());
            const CoreStatus s = r->status();
            EXPECT_TRUE(s.playing);
            EXPECT_FALSE(s.paused);
            EXPECT_EQ(s.index, deviceTrack - 101);
            EXPECT_NEAR(s.position, deviceClock, 1);
        }
    }
}

// A device silenced after its Play (a user's Pause right after a start) may
// lose the mute it took and reported while it sets its sound up: it is
// silenced again a few times a second until its sound is going. One muted
// before its Play is not.
TEST_F(UPnPRendererTest, ADeviceSilencedAfterItsPlayIsSilencedAgainUntilItsSoundIsGoing) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:00");
    device->losesMutes = 1;
    r->handle(CoreCommand::pause(true));
    EXPECT_EQ(device->mute, "1");
    EXPECT_FALSE(device->mutedForReal);
    clock.advance(0.15);
    report("PLAYING", "0:00:00");
    EXPECT_TRUE(device->mutedForReal) << "heard while shown paused";
    for (int i = 1; i <= 12; ++i) {
        clock.advance(0.15);
        report("PLAYING", UPnPSoap::hms(std::floor(i * 0.15)));
    }
    const auto count = [&](size_t from) {
        const std::vector<std::string> sent = since(from);
        return std::count(sent.begin(), sent.end(), "SetMute 1");
    };
    // Its sound going (its clock ran two seconds), no more.
    const size_t going = device->sent.size();
    report("PLAYING", "0:00:02");
    clock.advance(0.6);
    report("PLAYING", "0:00:02");
    EXPECT_EQ(count(going), 0);

    // A hand-over, muted before its Play.
    pausedOnItsWay(40);
    EXPECT_EQ(count(0), 1);
}

// A device that says it plays a track it fetched nothing of three seconds
// after its Play (gmediarender fetching the URL that failed before), or whose
// clock has not left the start six seconds after whatever it fetched, is
// stopped and told to play once more; once only.
TEST_F(UPnPRendererTest, ADeviceThatPlaysNothingOfWhatItWasGivenIsToldToPlayOnceMore) {
    struct Case {
        uint64_t fetched;
        int reports;  // a second apart, the clock at the start
        bool replayed;
    };
    for (const Case& c : {Case{0, 2, false}, Case{0, 4, true}, Case{9'000'000, 5, false}, Case{9'000'000, 7, true}}) {
        SCOPED_TRACE(::testing::Message() << c.fetched << " fetched, " << c.reports << " reports");
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        device->servedBytes = {{"tok101", 0}};
        r->handle(CoreCommand::play(0, 0));
        device->servedBytes["tok101"] = c.fetched;
        const size_t start = device->sent.size();
        for (int i = 0; i <= c.reports; ++i) {
            report("PLAYING", "0:00:00", urlOf(101));
            clock.advance(1);
        }
        const std::vector<std::string> expected =
            c.replayed ? std::vector<std::string>{"Stop", "Play"} : std::vector<std::string>{};
        EXPECT_EQ(since(start), expected);
        EXPECT_EQ(r->status().index, 0);
        EXPECT_TRUE(r->status().playing);
    }
}

// A device that stops answering its polls is said to be gone once it has
// not answered for as long as a request to it may take (6 s), and playback
// stops there, shown so.
TEST_F(UPnPRendererTest, ARendererThatStopsAnsweringIsSaidAndPlaybackStops) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:10");
    device->unreachable = true;
    for (int i = 0; i < 5; ++i) {
        clock.advance(1);
        r->poll();
    }
    EXPECT_TRUE(r->status().playing);
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase);
    clock.advance(1);
    r->poll();
    const CoreStatus s = r->status();
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.error, "Salón no respondió.");
    EXPECT_EQ(s.errorSerial, kUPnPErrorSerialBase + 1);
    EXPECT_NEAR(s.position, 16, 0.01);
    clock.advance(5);
    EXPECT_NEAR(r->status().position, 16, 0.01) << "its clock stops";
}

// A device said gone is asked again and again whether it answers (one that
// refuses connections at most four times a second). One that does while it
// still plays or holds a track of ours, shown stopped, is stopped and asked
// no more; one that plays what another control point gave it, or stopped by
// itself, is left alone. A Play meanwhile starts anew.
TEST_F(UPnPRendererTest, ARendererThatComesBackIsStoppedUnlessItPlaysAnotherSource) {
    struct Case {
        const char* state;
        std::string uri;
        bool stopped;
    };
    for (const Case& c : {Case{"PLAYING", urlOf(101), true}, Case{"PAUSED_PLAYBACK", urlOf(101), true},
                          Case{"PLAYING", urlOf(102), true}, Case{"PLAYING", "", true},
                          Case{"PLAYING", "http://10.0.0.7/radio.mp3", false}, Case{"STOPPED", urlOf(101), false}}) {
        SCOPED_TRACE(std::string(c.state) + " " + c.uri);
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:10", urlOf(101));
        device->unreachable = true;
        for (int i = 0; i < 6; ++i) {
            clock.advance(1);
            r->poll();
        }
        ASSERT_FALSE(r->status().playing);
        // Gone: asked at each poll, not at each of its refusals.
        size_t asked = device->sent.size();
        for (int i = 0; i < 20; ++i) {
            clock.advance(1);
            r->poll();
        }
        EXPECT_EQ(device->sent.size() - asked, 20u);
        device->unreachable = false;
        device->transportState = c.state;
        device->trackURI = c.uri;
        asked = device->sent.size();
        for (int i = 0; i < 5; ++i) {
            clock.advance(1);
            r->poll();
        }
        EXPECT_EQ(since(asked), c.stopped ? std::vector<std::string>{"Stop"} : std::vector<std::string>{});
        EXPECT_FALSE(r->status().playing);
        asked = device->sent.size();
        clock.advance(30);
        r->poll();
        EXPECT_EQ(device->sent.size(), asked) << "asked on after it answered";
    }

    // Played again while said gone: a new start, polled as ever, and not stopped.
    device = std::make_shared<ScriptedDevice>();
    r = make();
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    device->unreachable = true;
    for (int i = 0; i < 6; ++i) {
        clock.advance(1);
        r->poll();
    }
    ASSERT_EQ(r->status().error, "Salón no respondió.");
    device->unreachable = false;
    const size_t before = device->sent.size();
    r->handle(CoreCommand::play(1, 0));
    report("PLAYING", "0:00:03", urlOf(102));
    EXPECT_TRUE(r->status().playing);
    EXPECT_EQ(r->status().trackID, 102);
    EXPECT_EQ(since(before), (std::vector<std::string>{"SetAVTransportURI", "Play"}));
}

// A device stopped where it was (SIGSTOP) leaves each request unanswered
// until it runs out its time; said gone, it is asked again at once, so that
// when it goes on, still playing a track of ours while shown stopped, it is
// stopped at its first answer, wherever it went on between two timeouts.
TEST_F(UPnPRendererTest, ARendererBackAfterALossIsStoppedAtItsFirstAnswer) {
    for (const int timeouts : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << timeouts << " timeouts");
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:10", urlOf(101));
        device->silent = true;
        for (int i = 0; i < timeouts; ++i) {
            r->poll();
            clock.advance(6.1);
            device->timeOut();
            clock.advance(0.3);
        }
        ASSERT_FALSE(r->status().playing);
        const size_t back = device->sent.size();
        device->wake();
        EXPECT_EQ(since(back), (std::vector<std::string>{"Stop"})) << "played on while shown stopped";
    }
}

// A device that reports whole seconds is met by the 1 s poll at any point of
// its second: after a start from the top, and at a change to the next track
// by the device, the renderer polls a few times a second until it sees the
// device's second turn, and the position shown runs from that moment, or
// from the Play for a clock that turns up to about half a second late (as
// gmediarender's lags its sound, which begins at the Play of a start while
// it plays). Here the device says it plays at 0 from the Play on, and at the
// change names the next track a second and a half before its clock begins
// again for it. A start from stopped, the first after the renderer was
// chosen or a later one, may sound well after its Play: the position shown
// is never ahead of its sound before that. Real time, on the renderer's own
// timers.
TEST_F(UPnPRendererTest, TheClockIsTimedByTheTurnOfTheDeviceSecond) {
    struct Case {
        const char* name;
        double from;       // where the device's sound is at the Play
        double soundsAt;   // seconds after the Play that it runs from there
        double lag;        // seconds its clock lags its sound …
        double lagLater;   // … and from its sound's third second on, or from a seek
        double length;     // its first track's length
        double watchFrom;  // the position shown is watched from the sound here …
        double watchTo;    // … to here
        double within;     // and is this close to it
        double seekWhen = -1;  // the renderer seeks when the sound is here …
        double seekTo = 0;     // … to here
        double stallWhen = -1;  // the sound (and its clock) stands still here …
        double stallFor = 0;    // … for this long
        double seekSounds = 0.1;  // the device sounds from the seek's target this long after it took it …
        bool echoesTarget = false;  // … and reports the target as it was sent until its clock turns
        double slipAt = -1;         // its clock reads this second …
        double slipBy = 0;          // … this much early, once
        double namesNext = 1.5;     // it names the next track this long before its clock ends the first
        double firstLonger = 0;     // its clock's first second of the next track lasts this much longer
        // The start measured: while the device plays (after it played from
        // the top until the renderer timed a turn), from stopped (after that
        // too, and a Stop), or the first after the renderer was chosen.
        enum class Start { whilePlaying, fromStopped, first } start = Start::whilePlaying;
    };
    using Start = Case::Start;
    auto relTime = [](double seconds) {
        const int s = int(std::floor(seconds));
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        return std::string(text);
    };
    // Each case on a device of its own, all at once.
    struct Run {
        Case c;
        std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
        std::shared_ptr<UPnPRenderer> renderer;
        // Before a start that is not the first: played from the top, clock
        // and sound together, until the renderer has timed a turn; then, for
        // a start from stopped, stopped, as it reports at a poll.
        enum class Phase { warming, stopping, measured } phase = Phase::measured;
        size_t polls = 0;  // when stopping: polls before it reported stopped
        double playAt = 0;
        std::optional<std::pair<double, double>> sought;  // when the device took the Seek, and to where
        double worst = 0;
        double ahead = 0;  // how far the position shown ran ahead of its sound before it began
        bool done = false;
        // The device's sound, where the first track would be; past its end the second.
        double sound() const {
            const double t = Clock::system().monotonic();
            if (sought) return sought->second + std::max(0.0, t - sought->first - c.seekSounds);
            double played = std::max(0.0, t - playAt - c.soundsAt);
            if (c.stallWhen >= 0 && played > c.stallWhen) played = std::max(c.stallWhen, played - c.stallFor);
            return c.from + played;
        }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const Case& c : std::vector<Case>{Case{"a start, its clock behind its sound", 0, 0, 0.45, 0.45, 200, 1.6, 3, 0.25},
                          // Its first turn later than a clock lags, its report of it late on a busy machine.
                          Case{"a start, its first turn seen late", 0, 0, 0.65, 0.45, 200, 0.3, 3, 0.25},
                          Case{"a gapless change, its clock behind its sound", 0, 0, 0.4, 0.4, 3, 3.3, 6, 0.25},
                          // A turn seen late by a poll on a busy machine moves nothing.
                          Case{"a gapless change, its clock's lag grown a little since the start", 0, 0, 0.1, 0.22, 4.5, 4.8, 7.5, 0.25},
                          Case{"a gapless change", 198, 0.3, 0, 0, 200, 201.3, 203, 0.25, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::fromStopped},
                          // Sought, sounding from the target a little after it took the Seek: its clock lags anew.
                          Case{"a gapless change after a seek", 0, 0, 0.05, 0.45, 200, 200.3, 202.5, 0.25, 1.5, 198},
                          // Sounding from the target as it takes the Seek (as
                          // gmediarender does), its clock's new lag at either end.
                          Case{"sought, its clock at the most behind", 0, 0, 0.05, 0.5, 200, 198.3, 202.5, 0.15, 1.5, 198, -1, 0, 0, true},
                          Case{"sought, its clock hardly behind", 0, 0, 0.45, 0.02, 200, 198.3, 202.5, 0.15, 1.5, 198, -1, 0, 0, true},
                          // One turn of its clock early, and the next where its lag puts it: a slip.
                          Case{"a clock read early once near a track's end", 0, 0, 0.4, 0.4, 6, 6.3, 8, 0.25, -1, 0, -1, 0, 0.1, false, 5, 0.35, 3},
                          // Its first turn after the change later than its next
                          // ones (as gmediarender's may be): the turns after
                          // tell its lag, not a sound that moved.
                          Case{"a gapless change, its clock's first second the longer", 197, 0, 0.05, 0.05, 200, 200.3, 206.5, 0.25, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0.5, Start::fromStopped},
                          // A turn later in the track says the clock shown runs ahead.
                          Case{"a sound that stood still a while", 0, 0, 0.1, 0.1, 200, 3.2, 4.5, 0.25, -1, 0, 1.2, 0.4},
                          // Its clock with its sound, which begins late: the lag
                          // is not known, and taken as half the most.
                          Case{"a start sounding late", 0, 1.2, 0, 0, 200, 2.2, 3, 0.35},
                          // Its first turn as late as a report on a busy machine
                          // may be, and its next as late: its sound began late.
                          Case{"a start sounding a little late, its clock at the most behind", 0, 0.2, 0.5, 0.5, 200, 2.6, 4, 0.12},
                          // Saying it plays at 0 from its Play on, and silent
                          // for longer than its clock could lag: the position
                          // shown goes no further than the second it reports.
                          Case{"a start sounding seconds late", 0, 2.5, 0.3, 0.3, 200, 0.3, 2, 0.75},
                          // A start from stopped, the first after it was
                          // chosen or a later one, saying it plays at 0 from
                          // its Play on, silent a while (as gmediarender may
                          // be, 0.33 to 1.69 s at its first start, up to a
                          // second at a later one) or not: the position shown
                          // stays at 0 until its clock turns, which times it.
                          Case{"a first start sounding 0.35 s late", 0, 0.35, 0.3, 0.3, 200, 1.4, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::first},
                          Case{"a first start sounding 1.7 s late", 0, 1.7, 0.45, 0.45, 200, 1.5, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::first},
                          Case{"a first start sounding at its Play", 0, 0, 0.05, 0.05, 200, 1.1, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::first},
                          Case{"a later start from stopped sounding 0.35 s late", 0, 0.35, 0.05, 0.05, 200, 1.4, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::fromStopped},
                          Case{"a later start from stopped sounding 1.05 s late", 0, 1.05, 0.3, 0.3, 200, 2.1, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::fromStopped},
                          Case{"a later start from stopped sounding at its Play", 0, 0, 0.45, 0.45, 200, 1.5, 4, 0.3, -1, 0, -1, 0, 0.1, false, -1, 0, 1.5, 0, Start::fromStopped}}) {
        auto run = std::make_unique<Run>();
        run->c = c;
        UPnPRenderer::Options o;
        o.control = run->device;
        run->device->stamp = [] { return Clock::system().monotonic(); };
        run->renderer = UPnPRenderer::make(renderer(), o);
        run->device->beforeReply = [&run = *run, relTime](ScriptedDevice& d) {
            if (run.phase != Run::Phase::measured) {
                const double clock = Clock::system().monotonic() - run.playAt;
                d.transportState = run.phase == Run::Phase::warming ? "PLAYING" : "STOPPED";
                d.relTime = relTime(run.phase == Run::Phase::warming ? clock : 0);
                d.trackURI = urlOf(101);
                return;
            }
            const Case& c = run.c;
            if (d.sent.back().action == "Seek" && !run.sought) run.sought = {Clock::system().monotonic(), c.seekTo};
            const double heard = run.sound();
            const bool later = run.sought || heard - c.from >= 2;
            double clock = std::max(c.from, heard - (later ? c.lagLater : c.lag));
            if (c.slipAt >= 0 && clock < c.slipAt && clock + c.slipBy >= c.slipAt) clock = c.slipAt;
            if (clock >= c.length + 1 && clock < c.length + 1 + c.firstLonger) clock = c.length;
            d.transportState = "PLAYING";
            d.relTime = relTime(clock >= c.length ? clock - c.length : clock);
            if (c.echoesTarget && run.sought && std::floor(clock) == c.seekTo) d.relTime = d.last("Seek")->arg("Target");
            d.trackURI = urlOf(clock >= c.length - c.namesNext ? 102 : 101);
        };
        run->renderer->setQueue(tracks(3));
        if (c.start != Start::first) run->phase = Run::Phase::warming;
        run->playAt = Clock::system().monotonic();
        run->renderer->handle(CoreCommand::play(0, 0));
        runs.push_back(std::move(run));
    }
    const auto polls = [](const ScriptedDevice& d) {
        return size_t(std::count_if(d.sent.begin(), d.sent.end(), [](const auto& s) { return s.action == "GetTransportInfo"; }));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool all = true;
            for (auto& run : runs) {
                const Case& c = run->c;
                if (run->done) continue;
                if (run->phase == Run::Phase::warming) {
                    all = false;
                    if (run->renderer->status().position < 1.2) continue;  // timed by a turn
                    run->phase = Run::Phase::stopping;
                    run->polls = polls(*run->device);
                    if (c.start == Start::fromStopped) continue;
                }
                if (run->phase == Run::Phase::stopping) {
                    all = false;
                    if (c.start == Start::fromStopped) {
                        if (polls(*run->device) <= run->polls + 1) continue;  // a whole poll that said stopped
                        run->renderer->handle(CoreCommand::stop());
                    }
                    run->phase = Run::Phase::measured;
                    run->playAt = Clock::system().monotonic();
                    run->renderer->handle(CoreCommand::play(0, 0));
                    continue;
                }
                const double heard = run->sound();
                if (c.seekWhen >= 0 && heard >= c.seekWhen && !run->sought && run->device->last("Seek") == nullptr)
                    run->renderer->handle(CoreCommand::seek(c.seekTo));
                const CoreStatus s = run->renderer->status();
                // The sound as the position was read: between the two
                // readings, which a loaded machine may hold apart.
                const double heardAfter = run->sound();
                if (Clock::system().monotonic() - run->playAt < c.soundsAt)
                    run->ahead = std::max(run->ahead, s.position - heard);
                if (heard >= c.watchFrom) {
                    const double shown = s.position + (s.index == 1 ? c.length : 0);
                    run->worst = std::max(run->worst, std::max(heard - shown, shown - heardAfter));
                }
                run->done = heard > c.watchTo;
                if (run->done) run->renderer->shutdown();
                all = all && run->done;
            }
            return all;
        },
        20000));
    for (const auto& run : runs) {
        EXPECT_LT(run->worst, run->c.within) << run->c.name;
        if (run->c.start != Start::whilePlaying && run->c.from == 0) {  // from the top, reported so
            EXPECT_LE(run->ahead, 0.0) << run->c.name << ": ahead of its sound before it began";
        }
    }
}

// A poll's answer taken late by the main thread (busy, or held by a long
// step) tells the same as one taken at once: the device read its clock
// before it answered, so the turn it shows is timed by when the answer came.
TEST_F(UPnPRendererTest, AnAnswerTakenLateTimesTheClockByWhenItCame) {
    // The first start after it was chosen, its clock timed by its first turn.
    const auto shownAfterTurn = [&](double takenLate) {
        device = std::make_shared<ScriptedDevice>();
        device->stamp = [&] { return clock.monotonic(); };
        r = make();
        playToFirstTurn([&] { device->holdOnly = "GetPositionInfo"; });
        clock.advance(takenLate);
        device->holdOnly.clear();
        device->release();
        clock.advance(0.5 - takenLate);
        return r->status().position;
    };
    const double atOnce = shownAfterTurn(0);
    for (const double late : {0.1, 0.3}) EXPECT_NEAR(shownAfterTurn(late), atOnce, 1e-9) << "taken " << late << " s late";
}

// Stopped, gmediarender keeps reporting the track and the place it stopped
// at, and goes on doing so for a moment after the next start from the top:
// until it says it plays that one, none of it moves the position shown
// past what a sound begun at the Play would be, nor the track.
TEST_F(UPnPRendererTest, AStartFromStoppedIsNotMovedByTheClockOfTheRunBefore) {
    struct Case {
        const char* state;
        const char* rel;
        int64_t names;  // the track it names
    };
    for (const Case& c : {Case{"STOPPED", "0:00:02", 101}, Case{"STOPPED", "0:00:05", 102},
                          Case{"TRANSITIONING", "0:00:02", 101}}) {
        SCOPED_TRACE(std::string(c.state) + " " + c.rel + " of " + std::to_string(c.names));
        r = make();
        playToFirstTurn();
        clock.advance(1.3);
        report("PLAYING", "0:00:02", urlOf(101));
        r->handle(CoreCommand::stop());
        clock.advance(0.5);
        const double playAt = clock.monotonic();
        r->handle(CoreCommand::play(0, 0));
        double ahead = 0;
        const auto shown = [&] {
            ahead = std::max(ahead, r->status().position - (clock.monotonic() - playAt));
            EXPECT_EQ(r->status().index, 0);
        };
        for (int i = 0; i < 3; ++i) {
            report(c.state, c.rel, urlOf(c.names));
            shown();
            clock.advance(0.1);
            shown();
        }
        for (int i = 0; i < 8; ++i) {
            report("PLAYING", "0:00:00", urlOf(101));
            shown();
            clock.advance(0.1);
            shown();
        }
        EXPECT_LE(ahead, 1e-9) << "shown ahead of a sound begun at the Play";
        clock.advance(0.2);
        report("PLAYING", "0:00:00", urlOf(101));
        clock.advance(0.05);
        report("PLAYING", "0:00:01", urlOf(101));
        // Timed by the turn: its sound at 1 s, or as far past as its clock may lag.
        EXPECT_GE(r->status().position, 1);
        EXPECT_LE(r->status().position, 1.05 + UPnPRendererClock::kLagMost);
    }
}

// Just after a track starts the device has not played any of it yet: the
// position waits for its report instead of running on from the last track.
TEST_F(UPnPRendererTest, AfterAStartThePositionWaitsForTheDevice) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:30");
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(r->status().position, 30.5);
    r->handle(CoreCommand::play(1, 0));
    clock.advance(2);
    EXPECT_DOUBLE_EQ(r->status().position, 0);
    report("TRANSITIONING", "0:00:00");
    clock.advance(1);
    EXPECT_DOUBLE_EQ(r->status().position, 0);
    report("PLAYING", "0:00:01");
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(r->status().position, 1.5);
}

// Moved on while playing, the device sounds from the answer to its Play:
// until a turn of its second times it, the position shown runs from then,
// however late the first reports come (on a busy machine, a second and
// more) or however long they still give the clock of the track before. A
// device that says after its Play that it is not playing yet is waited for.
TEST_F(UPnPRendererTest, MovedOnWhilePlayingThePositionRunsFromThePlayUntilATurnTimesIt) {
    struct Report {
        double after;  // seconds after the one before (the first: after the Play)
        const char* state;
        const char* rel;
        int64_t names;  // the track it names
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        double shown;  // the position shown at the last
    };
    for (const Case& c : {Case{"its first report late", {{1.5, "PLAYING", "0:00:01", 102}}, 1.5},
                          Case{"its first reports of the track before",
                               {{0.25, "PLAYING", "0:00:04", 102}, {0.15, "PLAYING", "0:00:00", 102}}, 0.4},
                          Case{"not playing yet after its Play",
                               {{0.5, "TRANSITIONING", "0:00:00", 102}, {0.2, "PLAYING", "0:00:00", 102}}, 0}}) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(3));
        r->handle(CoreCommand::play(0, 0));
        report("PLAYING", "0:00:04", urlOf(101));
        clock.advance(0.3);
        r->handle(CoreCommand::play(1, 0));
        for (const Report& each : c.reports) {
            clock.advance(each.after);
            report(each.state, each.rel, urlOf(each.names));
        }
        EXPECT_NEAR(r->status().position, c.shown, 1e-9);
    }
}

TEST_F(UPnPRendererTest, FollowsADeviceThatTookTheAnnouncedTrack) {
    r->setQueue(tracks(3));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:03:10", urlOf(101));
    clock.advance(10);
    report("PLAYING", "0:00:02", urlOf(102));
    EXPECT_EQ(r->status().index, 1);
    EXPECT_EQ(r->status().trackID, 102);
    EXPECT_EQ(device->last("SetNextAVTransportURI")->arg("NextURI"), urlOf(103));
}

// A device may name the announced track as soon as it has it lined up, its
// clock still running for the track before (gmediarender does, about a
// second and a half early): the track changes when the clock starts again.
TEST_F(UPnPRendererTest, TheNextTrackShowsOnceTheDeviceClockStartsAgainForIt) {
    r->setQueue(tracks(3));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:03:17", urlOf(101));
    clock.advance(1);
    report("PLAYING", "0:03:18", urlOf(102));
    EXPECT_EQ(r->status().index, 0);
    EXPECT_EQ(r->status().trackID, 101);
    EXPECT_DOUBLE_EQ(r->status().position, 198);
    clock.advance(1);
    report("PLAYING", "0:00:00", urlOf(102));
    EXPECT_EQ(r->status().index, 1);
    EXPECT_EQ(device->last("SetNextAVTransportURI")->arg("NextURI"), urlOf(103));

    // Paused just then, it stays on the track it plays however long it is
    // paused; playing on, a clock that never seems to start again is
    // followed after a few seconds all the same.
    report("PLAYING", "0:03:19", urlOf(103));
    r->handle(CoreCommand::pause(true));
    clock.advance(30);
    report("PAUSED_PLAYBACK", "0:03:19", urlOf(103));
    EXPECT_EQ(r->status().index, 1);
    r->handle(CoreCommand::pause(false));
    report("PLAYING", "0:03:19", urlOf(103));
    EXPECT_EQ(r->status().index, 2);
}

// Gone on by itself without a gap, a device may name the next track with
// its clock at 0 while the last of the one before still sounds (gmediarender
// does, on a busy machine): the track shown changes then,
// and its clock runs from where the clock shown for the one before ends.
TEST_F(UPnPRendererTest, ANextTrackNamedBeforeTheOneBeforeEndsRunsFromThatEnd) {
    for (const double early : {0.05, 0.3}) {
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(2));
        r->handle(CoreCommand::play(0, 0));
        // Its clock timed by a turn, close to the end.
        report("PLAYING", "0:03:15", urlOf(101));
        clock.advance(0.05);
        report("PLAYING", "0:03:16", urlOf(101));
        const double left = 200 - r->status().position;
        ASSERT_GT(left, early);
        clock.advance(left - early);
        report("PLAYING", "0:00:00", urlOf(102));
        EXPECT_EQ(r->status().index, 1) << early << " s early";
        EXPECT_DOUBLE_EQ(r->status().position, 0) << early << " s early";
        clock.advance(early + 0.5);
        report("PLAYING", "0:00:00", urlOf(102));
        EXPECT_NEAR(r->status().position, 0.5, 1e-9) << early << " s early";
        // Its clock, 0.2 s behind that sound, turns: the position stays.
        clock.advance(0.65);
        report("PLAYING", "0:00:00", urlOf(102));
        clock.advance(0.05);
        report("PLAYING", "0:00:01", urlOf(102));
        EXPECT_NEAR(r->status().position, 1.2, 1e-9) << early << " s early";
    }
}

TEST_F(UPnPRendererTest, StartsTheNextTrackWhenTheDeviceStopsAtTheEnd) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:01");
    clock.advance(200);
    report("STOPPED", "0:00:00");
    EXPECT_EQ(r->status().index, 1);
    EXPECT_EQ(device->last("SetAVTransportURI")->arg("CurrentURI"), urlOf(102));
    report("PLAYING", "0:00:01");
    clock.advance(200);
    report("STOPPED", "0:00:00");
    EXPECT_FALSE(r->status().playing) << "the queue has run out";
    EXPECT_EQ(r->status().index, 1);
}

TEST_F(UPnPRendererTest, WhenAStoppedReportMeansTheEnd) {
    struct Case {
        const char* name;
        bool playingFirst;
        double after;   // seconds since the start
        bool paused;
        bool advances;
    };
    for (const Case& c : std::vector<Case>{{"right after the start", true, 2.5, false, false},
                                           {"after playing", true, 3.5, false, true},
                                           {"never seen playing, early", false, 4.5, false, false},
                                           {"never seen playing, late", false, 5.5, false, true},
                                           {"while paused", true, 60, true, false}}) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(3));
        r->handle(CoreCommand::play(0, 0));
        if (c.playingFirst) report("PLAYING", "0:00:01");
        if (c.paused) r->handle(CoreCommand::pause(true));
        clock.advance(c.after);
        report("STOPPED", "0:00:00");
        EXPECT_EQ(r->status().index, c.advances ? 1 : 0);
    }
    // While the track is still being handed over, never.
    device = std::make_shared<ScriptedDevice>();
    r = make();
    r->setQueue(tracks(3));
    device->hold = true;
    r->handle(CoreCommand::play(0, 0));
    device->hold = false;
    clock.advance(60);
    report("STOPPED", "0:00:00");
    EXPECT_EQ(r->status().index, 0);
    EXPECT_TRUE(r->status().loading);
}

TEST_F(UPnPRendererTest, QueueChangesFollowTheCurrentTrack) {
    std::vector<Track> q = tracks(4);
    r->setQueue(q);
    r->handle(CoreCommand::play(1, 0));  // track 102
    std::vector<Track> moved{q[3], q[2], q[1], q[0]};
    r->setQueue(moved);
    EXPECT_EQ(r->status().index, 2);
    EXPECT_EQ(device->last("SetNextAVTransportURI")->arg("NextURI"), urlOf(101));

    // The current track leaves the queue: the device stops with the player.
    const size_t before = device->sent.size();
    r->setQueue({q[0], q[2]});
    EXPECT_FALSE(r->status().playing);
    EXPECT_EQ(r->status().index, std::nullopt);
    ASSERT_GT(device->sent.size(), before);
    EXPECT_EQ(device->sent.back().action, "Stop");
    report("PLAYING", "0:00:30");
    EXPECT_EQ(device->sent.back().action, "Stop") << "no polling without a current track";
}

TEST_F(UPnPRendererTest, TransportCommands) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    report("PLAYING", "0:00:10");
    clock.advance(2);
    r->handle(CoreCommand::pause(true));
    EXPECT_EQ(device->sent.back().action, "Pause");
    EXPECT_TRUE(r->status().paused);
    EXPECT_DOUBLE_EQ(r->status().position, 12);
    clock.advance(5);
    EXPECT_DOUBLE_EQ(r->status().position, 12) << "paused time does not count";
    r->handle(CoreCommand::pause(false));
    EXPECT_EQ(device->sent.back().action, "Play");
    EXPECT_EQ(device->sent.back().arg("Speed"), "1");
    // A seek lands on the whole second at or below its target, and shows there.
    r->handle(CoreCommand::seek(61.7));
    EXPECT_EQ(device->sent.back().arg("Target"), "0:01:01.000");
    EXPECT_DOUBLE_EQ(r->status().position, 61);
    r->handle(CoreCommand::reconfigure());
    EXPECT_EQ(device->sent.back().action, "Seek");
    r->handle(CoreCommand::stop());
    EXPECT_EQ(device->sent.back().action, "Stop");
    EXPECT_FALSE(r->status().playing);
    EXPECT_EQ(r->status().trackID, std::nullopt);
    EXPECT_EQ(r->status().output.deviceUID, "");

    const size_t before = device->sent.size();
    r->handle(CoreCommand::play(7, 0));
    EXPECT_EQ(device->sent.size(), before) << "an index outside the queue changes nothing";
    EXPECT_FALSE(r->status().playing);
}

// Whatever position a device reports, the player is told one within the track.
TEST_F(UPnPRendererTest, ReportedPositionsStayWithinTheTrack) {
    r->setQueue(tracks(1));
    r->handle(CoreCommand::play(0, 0));
    const struct {
        const char* relTime;
        double position;
    } cases[] = {{"-999999999:00:00", 0}, {"0:-5:00", 0}, {"999999999:00:00", 200}, {"0:01:40", 100}};
    for (const auto& c : cases) {
        report("PLAYING", c.relTime);
        EXPECT_DOUBLE_EQ(r->status().position, c.position) << c.relTime;
    }
}

TEST_F(UPnPRendererTest, HandOverFailuresAreReportedOnlyForTheLatestStart) {
    r->setQueue(tracks(3));
    device->serveFiles = false;
    r->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(r->status().error, "No se pudo preparar «Track 1» para Salón.");
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase + 1);
    EXPECT_FALSE(r->status().loading);

    device->serveFiles = true;
    device->faults["SetAVTransportURI"] = UPnPSoap::Reply{{}, "Illegal MIME-type", 500};
    r->handle(CoreCommand::play(1, 0));
    EXPECT_EQ(r->status().error, "Salón no acepta la pista: Illegal MIME-type");
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase + 2);

    // A second start while the first is still under way: the first sends no
    // Play and reports nothing.
    device->faults.clear();
    device->hold = true;
    r->handle(CoreCommand::play(0, 0));
    r->handle(CoreCommand::play(2, 0));
    device->faults["SetAVTransportURI"] = UPnPSoap::Reply{{}, "late", 500};
    const size_t before = device->sent.size();
    device->release();
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase + 3) << "only the latest start's failure";
    for (size_t i = before; i < device->sent.size(); ++i) {
        EXPECT_NE(device->sent[i].arg("CurrentURI"), urlOf(101));
        EXPECT_NE(device->sent[i].action, "Play");
    }
}

// A device that never got the file may report PLAYING at the start for as
// long as it is left so. The track failed only when both signs are there:
// the position never leaves the start, and the media server sent almost
// nothing of the file since its URL was handed over; or when the device
// reports an error of its own without having played it.
TEST_F(UPnPRendererTest, ATrackTheDeviceCannotPlayIsReportedAndTheNextStarts) {
    struct Case {
        const char* name;
        std::string state, status;
        double step;       // seconds the reported position moves per 1 s poll; below 0: no position reported
        int polls;
        uint64_t fetched;  // bytes sent after the URL was handed over
        bool fails;
    };
    constexpr uint64_t kFile = 30'000'000;
    for (const Case& c : std::vector<Case>{
             {"playing at the start, nothing fetched", "PLAYING", "OK", 0, 11, 0, true},
             {"playing at the start, a probe fetched", "PLAYING", "OK", 0, 11, 4096, true},
             {"not playing long enough yet", "PLAYING", "OK", 0, 9, 0, false},
             {"playing at the start, the file fetched", "PLAYING", "OK", 0, 11, kFile, false},
             {"playing on, nothing fetched", "PLAYING", "OK", 1, 11, 0, false},
             {"no position reported", "PLAYING", "OK", -1, 11, 0, false},
             {"an error of its own at the start, the file fetched", "PLAYING", "ERROR_OCCURRED", 0, 11, kFile, true},
             {"an error of its own, stopped", "STOPPED", "ERROR_OCCURRED", 0, 4, kFile, true},
             {"stopped without playing, nothing fetched", "STOPPED", "OK", 0, 6, 0, true},
             {"stopped without playing, the file fetched", "STOPPED", "OK", 0, 6, kFile, false},
         }) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedDevice>();
        r = make();
        std::vector<Track> q = tracks(2);
        q[0].size = kFile;
        r->setQueue(q);
        // Sent whole before, for an earlier play: only what follows the hand-over counts.
        device->servedBytes = {{"tok101", kFile}, {"tok102", 0}};
        r->handle(CoreCommand::play(0, 0));
        device->servedBytes["tok101"] += c.fetched;
        for (int i = 0; i < c.polls && r->status().index == 0; ++i) {
            clock.advance(1);
            device->values = {{"CurrentTransportStatus", c.status}};
            report(c.state, c.step < 0 ? "NOT_IMPLEMENTED" : UPnPSoap::seekTarget(i * c.step), urlOf(101));
        }
        const CoreStatus s = r->status();
        EXPECT_EQ(s.errorSerial, kUPnPErrorSerialBase + (c.fails ? 1 : 0));
        if (c.fails) {
            EXPECT_EQ(s.error, "Salón no pudo reproducir «Track 1».");
            EXPECT_EQ(s.index, 1);
            EXPECT_EQ(device->last("SetAVTransportURI")->arg("CurrentURI"), urlOf(102));
            // Stopped before it gets the next: a device may keep its broken stream otherwise.
            const auto& sent = device->sent;
            ASSERT_GE(sent.size(), 3u);
            EXPECT_EQ(sent[sent.size() - 3].action, "Stop");
            EXPECT_EQ(sent[sent.size() - 2].action, "SetAVTransportURI");
        } else if (c.state == "PLAYING") {
            EXPECT_EQ(s.index, 0);
            EXPECT_TRUE(s.playing);
        }
    }
}

// The last track failed: nothing is left to play, and the device, which
// still says it plays, is stopped.
TEST_F(UPnPRendererTest, AFailedLastTrackEndsTheQueueAndStopsTheDevice) {
    r->setQueue(tracks(1));
    device->servedBytes = {{"tok101", 0}};
    r->handle(CoreCommand::play(0, 0));
    for (int i = 0; i < 11; ++i) {
        clock.advance(1);
        report("PLAYING", "0:00:00", urlOf(101));
    }
    EXPECT_FALSE(r->status().playing);
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase + 1);
    EXPECT_EQ(device->sent.back().action, "Stop");
    // The device that went on by itself to the announced track is judged on that track's file.
    device = std::make_shared<ScriptedDevice>();
    r = make();
    r->setQueue(tracks(2));
    device->servedBytes = {{"tok101", 0}, {"tok102", 0}};
    r->handle(CoreCommand::play(0, 0));
    device->servedBytes["tok101"] = 9'000'000;
    report("PLAYING", "0:00:03", urlOf(101));
    for (int i = 0; i < 11; ++i) {
        clock.advance(1);
        report("PLAYING", "0:00:00", urlOf(102));
    }
    EXPECT_EQ(r->status().index, 1);
    EXPECT_FALSE(r->status().playing);
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase + 1);
}

// gmediarender, given a track it cannot fetch, names its URL and says
// PLAYING with its clock frozen where the track before was: after a gapless
// change and after a jump alike, the track is reported within about 15 s
// and the next one plays. A good track paused for long early on, with
// little of it fetched, is never taken for one.
TEST_F(UPnPRendererTest, AnUnfetchableTrackIsReportedWhateverClockTheDeviceShows) {
    struct Case {
        const char* name;
        bool jump;  // the player jumps to track 2; otherwise the device goes on to it by itself
    };
    for (const Case& c : {Case{"after a gapless change", false}, Case{"after a jump", true}}) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedDevice>();
        r = make();
        r->setQueue(tracks(3));
        device->servedBytes = {{"tok101", 0}, {"tok102", 0}, {"tok103", 0}};
        r->handle(CoreCommand::play(0, 0));
        device->servedBytes["tok101"] = 9'000'000;
        for (int s = 15; s <= 19; ++s) {
            clock.advance(1);
            report("PLAYING", UPnPSoap::hms(s), urlOf(101));
        }
        if (c.jump) r->handle(CoreCommand::play(1, 0));
        int seconds = 0;
        while (r->status().errorSerial == kUPnPErrorSerialBase && seconds < 60) {
            clock.advance(1);
            ++seconds;
            report("PLAYING", "0:00:19", urlOf(102));
        }
        EXPECT_LE(seconds, 17);
        EXPECT_EQ(r->status().error, "Salón no pudo reproducir «Track 2».");
        EXPECT_EQ(r->status().index, 2);
        EXPECT_EQ(device->last("SetAVTransportURI")->arg("CurrentURI"), urlOf(103));
    }
}

TEST_F(UPnPRendererTest, ALongPauseNeverMakesAGoodTrackUnplayable) {
    r->setQueue(tracks(2));
    device->servedBytes = {{"tok101", 0}};
    r->handle(CoreCommand::play(0, 0));
    device->servedBytes["tok101"] = 20'000;  // a small buffer
    clock.advance(1);
    report("PLAYING", "0:00:00", urlOf(101));
    clock.advance(0.5);
    r->handle(CoreCommand::pause(true));
    for (int i = 0; i < 30; ++i) {
        clock.advance(1);
        report("PAUSED_PLAYBACK", "0:00:00", urlOf(101));
    }
    r->handle(CoreCommand::pause(false));
    for (const char* rel : {"0:00:00", "0:00:01", "0:00:02"}) {
        clock.advance(1);
        report("PLAYING", rel, urlOf(101));
    }
    EXPECT_EQ(r->status().errorSerial, kUPnPErrorSerialBase);
    EXPECT_EQ(r->status().index, 0);
    EXPECT_TRUE(r->status().playing);
}

TEST_F(UPnPRendererTest, ShutdownStopsTheDeviceAndPollsNoMore) {
    r->setQueue(tracks(2));
    r->handle(CoreCommand::play(0, 0));
    r->shutdown();
    EXPECT_EQ(device->sent.back().action, "Stop");
    const size_t before = device->sent.size();
    r->poll();
    EXPECT_EQ(device->sent.size(), before);
    EXPECT_FALSE(r->status().playing);
}

TEST_F(UPnPRendererTest, AnAbandonedConnectionDropsWhatItWaitsForAndStopsNothing) {
    device->hold = true;
    r->connect([](bool) {});
    ASSERT_EQ(device->sent.size(), 1u);
    ASSERT_TRUE(device->sent[0].dropped);
    EXPECT_FALSE(*device->sent[0].dropped);
    r->abandon();
    EXPECT_TRUE(*device->sent[0].dropped);
    r->shutdown();
    EXPECT_EQ(device->sent.size(), 1u) << "no Stop for a device that was given nothing";
    device->release();
}

}  // namespace
}  // namespace quavel
