// The inspector over a Player on a scripted engine: the tab strip, the signal
// tab repainting only what a status changed, the output cards driving the
// player, and the queue tab's summary, marks and actions. Screenshots dark
// and light.

#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include <chrono>
#include <cmath>

#include "Library/ArtworkStore.h"
#include "Network/CastBrowser.h"
#include "Network/NetworkDiscovery.h"
#include "Player/PlayerHarness.h"
#include "Records/Loc.h"
#include "Stores/QueueStore.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/OutputSection.h"
#include "UI/Inspector/QueueRows.h"
#include "UI/Inspector/QueueView.h"
#include "UI/Inspector/StageView.h"
#include "UI/Inspector/VerdictHero.h"
#include "UI/Kit/Theme.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Stands in for the cast browser with a fixed list. start() hands the list over before it returns,
// so discovery gets its cast devices with no network behind them.
class ListedCasts : public CastBrowser {
public:
    explicit ListedCasts(std::vector<NetworkDevice> devices) : devices_(std::move(devices)) {}
    void start(Changed changed) override { changed(devices_); }

private:
    std::vector<NetworkDevice> devices_;
};

// The device kind keeps its default, which the output cards show as "Chromecast". Without a model
// the card's detail is that word alone; with one the model follows it, as in "Chromecast ·
// Chromecast Audio".
NetworkDevice cast(const std::string& id, const std::string& name, const std::string& model = {}) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    d.model = model;
    d.host = "127.0.0.1";
    return d;
}

// The path follows from the id unless one is given: id 2 becomes "/music/Kind of Blue/02.flac".
// Tracks with different ids therefore have different paths, which the radio mark test needs
// because it picks the chosen entry by path.
Track track(int64_t id, double duration, const std::string& path = {}) {
    Track t;
    t.id = id;
    t.path = path.empty() ? "/music/Kind of Blue/0" + std::to_string(id) + ".flac" : path;
    t.title = "Pista " + std::to_string(id);
    t.artist = "Miles Davis";
    t.album = "Kind of Blue";
    t.duration = duration;
    t.codec = "FLAC";
    t.sampleRate = 96000;
    t.bitDepth = 24;
    t.lossless = true;
    return t;
}

// Sends a real press and release to the middle of the widget, so its own mouse handling runs. The
// click is delivered before this returns, and the checks can follow directly.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Holds a player on the scripted harness, two local outputs and a finished network search that
// found two cast devices. Views are locals of the test bodies and borrow from the fixture, so they
// are gone before the harness, the covers and the discovery are destroyed.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Notes which device was asked for and returns no renderer. A test can then see the
        // request for a cast device while the player stays where it was.
        harness.makeNetworkRenderer = [this](const NetworkDevice& d) {
            asked.push_back(d.id);
            return std::shared_ptr<NetworkRenderer>();
        };
        harness.airPlay = std::make_shared<test::RecordingRenderer>();
        harness.backend.add(dac("hw:E30", "Topping E30", "USB"));
        harness.backend.add(dac("hw:PCH", "Audio integrado", "Integrado"));
        // The saved device is the first of the two added, so the player starts with the Topping in
        // use. OutputCardsDriveThePlayer relies on this when it finds that card active before any
        // click.
        harness.settings->set("deviceUID", "hw:E30");
        harness.start();
        NetworkDiscovery::Sources sources;
        // The SSDP search hears nothing, which leaves the listed casts as the one source of
        // network devices.
        sources.search = [](const SSDP::Heard&) {};
        // Given in the order Salón, Cocina, while the cards are expected as Cocina, Salón: the
        // order shown is not the order of arrival.
        sources.casts = std::make_unique<ListedCasts>(
            std::vector<NetworkDevice>{cast("c1", "Salón", "Chromecast Audio"), cast("c2", "Cocina")});
        discovery = std::make_unique<NetworkDiscovery>(std::move(sources));
        discovery->start();
        // The search ends through the event loop, so events are pumped in slices of at most 20 ms
        // until it is over. The ten second limit keeps a search that never ends from hanging the
        // run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (discovery->searching() && std::chrono::steady_clock::now() < limit)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The supported rates are derived from the range 44100 to 192000. Its upper end is what the
    // card prints as "hasta 192 kHz".
    static AudioDevice dac(const std::string& uid, const std::string& name, const std::string& transport) {
        AudioDevice d = test::device(uid, name);
        d.transport = transport;
        d.rateRanges = {{44100, 192000}};
        d.sampleRates = AudioDevice::standardRatesWithin(d.rateRanges);
        return d;
    }

    // Makes a new bundle for each view, with plain pointers and callbacks into the fixture. The
    // view must not outlive the fixture.
    InspectorView::Sources sources() {
        InspectorView::Sources s;
        s.radio = harness.radio.get();
        s.covers = &covers;
        // The callback stands for opening an output's own window. It just notes the id, so the
        // tests can count how often a window was asked for.
        s.signal.outputs = {harness.settings.get(), discovery.get(), [this](const std::string& id) { opened.push_back(id); }};
        // Answers 48 kHz for whichever device is asked about and counts the calls. The tests use
        // the count to prove that the rate is not read again on each status.
        s.signal.nominalRate = [this](uint32_t) {
            ++rateReads;
            return 48000.0;
        };
        return s;
    }

    // Adds the output's facts to the harness's plain status. Source, stream and device all run at
    // 96 kHz in exclusive mode, so nothing is resampled until a test changes deviceRate or another
    // fact.
    CoreStatus playing(int index, double position) {
        CoreStatus s = test::PlayerHarness::playing(index, position);
        s.source = SourceFormat{"FLAC", 96000, 24, 2, false, true};
        s.output.streamRate = 96000;
        s.output.deviceRate = 96000;
        s.output.channels = 2;
        s.output.exclusive = true;
        s.decode = "FLAC nativo";
        s.bufferFill = 0.7;
        return s;
    }

    // Declared first, so Spanish is already in force when the harness and the views make their
    // texts, and is dropped last.
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    ArtworkStore covers{test::makeTempDir("inspectorcovers")};
    std::unique_ptr<NetworkDiscovery> discovery;
    // Shared with the view in both directions: a click on a tab writes it, and a view built later
    // opens on the value it holds.
    StateBox<InspectorTab> tab{InspectorTab::signal};
    std::vector<std::string> asked, opened;
    int rateReads = 0;
};

// Each change of tab puts another widget into content(), which is why the type is looked up again
// after each click.
TEST_F(InspectorTest, TabsCaptionsAndFreshContent) {
    InspectorView view(*harness.player, tab, sources());
    EXPECT_EQ(view.shownTab(), InspectorTab::signal);
    EXPECT_NE(qobject_cast<SignalPathView*>(view.content()), nullptr);
    EXPECT_EQ(InspectorView::caption(InspectorTab::signal), "SEÑAL");
    click(view.tabButton(InspectorTab::queue));
    EXPECT_EQ(tab.value(), InspectorTab::queue);
    EXPECT_NE(qobject_cast<QueueView*>(view.content()), nullptr);
    // The address is kept to show that clicking the selected tab leaves the same widget in place
    // instead of building an equal one.
    QWidget* queue = view.content();
    click(view.tabButton(InspectorTab::queue));  // the selected tab again changes nothing
    EXPECT_EQ(view.content(), queue);
    click(view.tabButton(InspectorTab::dsp));
    auto* rack = qobject_cast<DSPRackView*>(view.content());
    ASSERT_NE(rack, nullptr);
    // A rack opened through its tab starts with nothing expanded.
    EXPECT_TRUE(rack->expanded().empty());
    click(view.tabButton(InspectorTab::signal));
    EXPECT_NE(qobject_cast<SignalPathView*>(view.content()), nullptr);
    // Captions are looked up at the time of the call, so a change of language shows without a new
    // view.
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(InspectorView::caption(InspectorTab::signal), "SIGNAL");
    EXPECT_EQ(InspectorView::caption(InspectorTab::queue), "QUEUE");
}

TEST_F(InspectorTest, SignalTabRepaintsOnlyWhatAStatusChanged) {
    // Playing fills the queue, but the engine is scripted: the view goes on saying "En reposo"
    // until tick() delivers a status that plays.
    harness.player->play({track(1, 200), track(2, 300)}, 0);
    SignalPathView view(*harness.player, sources().signal);
    EXPECT_EQ(view.hero()->title(), "En reposo");
    EXPECT_EQ(rateReads, 1);  // idle: the device's own rate, once
    harness.tick(playing(0, 10));
    EXPECT_EQ(view.hero()->verdict(), view.model().verdict);
    EXPECT_TRUE(view.model().playing);
    EXPECT_TRUE(view.diagnostics()->isVisibleTo(&view));
    // Building the view and the first playing status have already changed the stages, so the
    // counters are compared with this starting point and not with zero.
    std::array<int, 5> before{};
    for (int i = 0; i < 5; ++i) before[size_t(i)] = view.stage(i)->changes();
    // Twenty statuses that differ in position alone, from 10 to 10.95 seconds. No stage may count
    // a change for them.
    for (int i = 0; i < 20; ++i) harness.tick(playing(0, 10 + i * 0.05));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view.stage(i)->changes(), before[size_t(i)]) << i;
    CoreStatus s = playing(0, 12);
    // The device now runs at 192 kHz against a 96 kHz stream, which adds a resampling line to the
    // output stage, index 3. The source stage, index 0, has no part in this and must stay
    // untouched.
    s.output.deviceRate = 192000;
    harness.tick(s);
    EXPECT_EQ(view.stage(3)->changes(), before[3] + 1);
    EXPECT_EQ(view.stage(0)->changes(), before[0]);
    // Stopping reads the device's rate again, once.
    s.playing = false;
    // Five stopped statuses in a row: the first is the change from playing to idle and reads the
    // rate, taking the count from 1 to 2. The other four must not read it again.
    for (int i = 0; i < 5; ++i) harness.tick(s);
    EXPECT_EQ(rateReads, 2);
    EXPECT_FALSE(view.diagnostics()->isVisibleTo(&view));
}

// A status that moves only the position and the buffer's fill moves the fill
// bar alone; a changed fact is shown at once; a hidden tab does nothing and is
// current again when shown.
TEST_F(InspectorTest, SignalTabBuildsItsModelOnlyWhenAFactChanged) {
    harness.player->play({track(1, 200), track(2, 300)}, 0);
    SignalPathView view(*harness.player, sources().signal);
    view.show();
    CoreStatus s = playing(0, 10);
    s.bufferFill = 0.5;
    harness.tick(s);
    ASSERT_TRUE(view.model().playing);
    // Taken after the first playing status, because the change from idle to playing needs a build
    // of its own.
    const int builds = view.builds();
    for (int i = 0; i < 20; ++i) {
        s.position = 10 + i * 0.05;
        // Alternates between 0.1 and 0.9, either side of the 0.15 where the tone turns. The last
        // round, i = 19, is odd and leaves 0.9, the value checked below.
        s.bufferFill = i % 2 ? 0.9 : 0.1;
        harness.tick(s);
    }
    // The fill and its tone reached the model without a build, so they are written into the model
    // already there.
    EXPECT_EQ(view.builds(), builds);
    EXPECT_EQ(view.model().diagnostics.fill, 0.9);
    EXPECT_EQ(view.model().diagnostics.fillTone, PathTone::accent);
    s.bufferFill = 0.1;
    harness.tick(s);
    EXPECT_EQ(view.model().diagnostics.fillTone, PathTone::bad);
    // The model patched in place must equal one built afresh from the player's facts. This catches
    // a field that the short way leaves out of date.
    EXPECT_EQ(view.model(), SignalPathModel::build(SignalPathModel::Facts::of(*harness.player)));

    s.output.deviceRate = 192000;
    harness.tick(s);
    EXPECT_GT(view.builds(), builds);
    EXPECT_EQ(view.model(), SignalPathModel::build(SignalPathModel::Facts::of(*harness.player)));

    view.hide();
    const int hiddenBuilds = view.builds();
    s.output.deviceRate = 96000;
    // While the view is hidden both the device rate and the fill change, and neither may cost a
    // build.
    for (int i = 0; i < 10; ++i) {
        s.bufferFill = 0.3 + i * 0.01;
        harness.tick(s);
    }
    EXPECT_EQ(view.builds(), hiddenBuilds);
    view.show();
    // Ten missed statuses are made up for by a single build from the latest facts. The last fill
    // was 0.3 + 9 * 0.01 = 0.39, compared with a tolerance because the sum is not exact in binary.
    EXPECT_EQ(view.builds(), hiddenBuilds + 1);
    EXPECT_EQ(view.model(), SignalPathModel::build(SignalPathModel::Facts::of(*harness.player)));
    EXPECT_DOUBLE_EQ(view.model().diagnostics.fill, 0.39);
}

// The buffer's fill moves on nearly every status: its bar is repainted only
// when its end moves by a device pixel or its tone changes.
TEST_F(InspectorTest, TheBufferBarRepaintsOnlyWhenItsEndMovesByAPixel) {
    harness.player->play({track(1, 200), track(2, 300)}, 0);
    SignalPathView view(*harness.player, sources().signal);
    view.resize(320, 700);
    view.show();
    harness.tick(playing(0, 10));
    // Delivers the pending layout requests now, so the bar has its final width before a pixel's
    // share of it is worked out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* bar = view.fillBar();
    ASSERT_TRUE(bar->isVisibleTo(&view));
    // On a very narrow bar the fills tried below would lie within a few pixels of each other and
    // the cases would lose their meaning.
    ASSERT_GT(bar->width(), 50);
    // A fill `pixels` device pixels along the bar.
    const double pixel = 1.0 / (bar->width() * bar->devicePixelRatioF());
    auto at = [pixel](double pixels) { return pixels * pixel; };
    // Whole pixel positions, so that an offset of 0.3 either way still rounds to the same pixel.
    // On a bar of 300 device pixels half is 150, high is 270 and low is 30.
    const double half = std::round(0.5 / pixel), high = std::round(0.9 / pixel), low = std::round(0.1 / pixel);
    CoreStatus s = playing(0, 10);
    s.bufferFill = at(half);
    harness.tick(s);
    struct Case {
        double fill;
        bool repaints;
    };
    // The cases run in order, each against the fill left by the one before. With 300 pixels, 150.3
    // stays at 150 and 152 moves the end. The tone turns at 0.15, pixel 45: the first fill beside
    // it repaints because the end comes down from 270, the second, from 45.1 to 44.9, because the
    // tone changes while the end stays on the same pixel.
    const Case cases[] = {
        {at(half + 0.3), false}, {at(half - 0.3), false}, {at(half + 0.2), false}, {at(half + 2), true},
        {at(half + 2.3), false}, {at(high), true},        {at(high - 0.2), false},
        {0.15 + 0.1 * pixel, true}, {0.15 - 0.1 * pixel, true},  // the tone turns
        {at(low), true},         {at(low + 0.3), false},  {at(low - 0.3), false},
    };
    for (const Case& c : cases) {
        const int before = view.fillRepaints();
        // The position advances in each case too, so a false result also shows that time passing
        // does not repaint the bar.
        s.position += 0.05;
        s.bufferFill = c.fill;
        harness.tick(s);
        EXPECT_EQ(view.fillRepaints() - before, c.repaints ? 1 : 0) << "fill " << c.fill;
        // The model takes the exact fill even when the bar is not painted again.
        EXPECT_EQ(view.model().diagnostics.fill, c.fill);
    }
}

TEST_F(InspectorTest, PlainSharedPlaybackThroughTheSoundServerSaysSo) {
    harness.player->play({track(1, 200)}, 0);
    SignalPathView view(*harness.player, sources().signal);
    CoreStatus s = playing(0, 10);
    // Rates still agree and there is no gain, so sharing the device through the "default" PCM is
    // the one thing that makes this playback processed.
    s.output.exclusive = false;
    s.output.pcm = "default";
    harness.tick(s);
    ASSERT_EQ(view.hero()->verdict(), Verdict::processed);
    // No DSP, ReplayGain or conversion: the line names the server, the one cause.
    EXPECT_EQ(view.hero()->subtitle(), "A través del servidor de sonido");
    // A gain on top is a change of the player's own.
    s.replayGainDB = -3;
    // With a gain as well, the server is no longer the sole cause, and the line turns to the
    // general wording.
    harness.tick(s);
    EXPECT_EQ(view.hero()->subtitle(), "Hay DSP, ReplayGain o conversión en la ruta");
    for (bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            test::ScopedLanguage scoped{language};
            Theme::setDark(dark);
            // Takes the gain from above back out, so the pictures show the line that names the
            // server.
            s.replayGainDB = 0;
            // Hides the fixture's tab, so each picture starts on the signal tab whatever happened
            // to the shared one.
            StateBox<InspectorTab> tab{InspectorTab::signal};
            InspectorView shown(*harness.player, tab, sources());
            shown.resize(380, 900);
            shown.show();
            // The view was built after the last status, and this one goes to it with the gain
            // removed.
            harness.tick(s);
            QApplication::processEvents();
            EXPECT_FALSE(test::saveScreenshot(shown, QStringLiteral("inspector_sound_server_%1_%2")
                                                         .arg(dark ? "dark" : "light", QString::fromLatin1(language)))
                             .isEmpty());
        }
    // The theme is shared by the whole process, so dark is put back for the tests that follow.
    Theme::setDark(true);
}

// A queue kept from the last run waits in the player, nothing sounding: the
// verdict card says the player is stopped and Play goes on, not to choose
// something to listen to, and the source names the waiting track's file and
// format as the library read them.
TEST_F(InspectorTest, TheVerdictCardOverAKeptQueueSaysPlayGoesOn) {
    {
        // The fixture's player has no queue here, which gives the wording that the kept queue must
        // not get.
        SignalPathView view(*harness.player, sources().signal);
        EXPECT_EQ(view.hero()->subtitle(), "Elige algo para escuchar");
    }
    // The fixture's harness has already started. A second one is needed so that a queue can be
    // saved before its player starts.
    test::PlayerHarness kept;
    // A minimal source for the store: it returns the prepared snapshot, and its index and position
    // as the point reached.
    struct Kept : QueueSnapshotSource {
        QueueSnapshot s;
        QueueSnapshot queueSnapshot() const override { return s; }
        std::pair<std::optional<int>, double> queuePoint() const override { return {s.index, s.position}; }
    } source;
    source.s.tracks = test::numberedTracks(3);
    for (Track& t : source.s.tracks) {
        t.codec = "FLAC";
        t.sampleRate = 96000;
        t.bitDepth = 24;
        t.channels = 2;
        t.lossless = true;
    }
    source.s.index = 1;
    source.s.position = 40;
    // The order matters: the queue is saved first, start() then restores it, and the empty status
    // afterwards says that nothing is playing and no source is open.
    kept.queueStore->saveNow(source);
    kept.start();
    kept.tick(CoreStatus{});
    ASSERT_TRUE(kept.player->currentTrack());
    for (bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            test::ScopedLanguage scoped{language};
            Theme::setDark(dark);
            StateBox<InspectorTab> tab{InspectorTab::signal};
            // The player is the kept one, while radio, settings and discovery still come from the
            // fixture.
            InspectorView shown(*kept.player, tab, sources());
            shown.resize(380, 900);
            shown.show();
            auto* view = qobject_cast<SignalPathView*>(shown.content());
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->hero()->title(), std::string(language) == "es" ? "Detenido" : "Stopped");
            EXPECT_EQ(view->hero()->subtitle(), std::string(language) == "es" ? "Pulsa Reproducir para seguir"
                                                                               : "Press Play to go on");
            const Track waiting = *kept.player->currentTrack();
            std::vector<std::string> source;
            for (const PathLine& l : view->model().stages.at(0).lines) source.push_back(l.text);
            // Stops here if lines are missing, since the checks below index the first three
            // directly.
            ASSERT_GE(source.size(), 3u) << language;
            EXPECT_EQ(source[0], std::filesystem::path(waiting.path).filename().string());
            EXPECT_EQ(source[1], waiting.codec);
            // The expected text is made from the track's library fields with the same summary() a
            // playing source uses. It is worked out inside the loop because its wording and
            // decimal mark follow the language in force.
            EXPECT_EQ(source[2], (SourceFormat{waiting.codec, double(waiting.sampleRate), int(waiting.bitDepth),
                                               int(waiting.channels), waiting.isDSD, waiting.lossless}
                                      .summary()));
            QApplication::processEvents();
            EXPECT_FALSE(test::saveScreenshot(shown, QStringLiteral("inspector_kept_queue_%1_%2")
                                                         .arg(dark ? "dark" : "light", QString::fromLatin1(language)))
                             .isEmpty());
        }
    Theme::setDark(true);
}

// The steps build on each other: each click starts from the output that the one before left in
// use, so their order cannot be changed freely.
TEST_F(InspectorTest, OutputCardsDriveThePlayer) {
    SignalPathView view(*harness.player, sources().signal);
    OutputControls& out = *view.outputs();
    ASSERT_EQ(out.localCards().size(), 2u);
    ASSERT_NE(out.card("hw:E30"), nullptr);
    EXPECT_EQ(out.card("hw:E30")->fields().detail, "USB · hasta 192 kHz");
    EXPECT_TRUE(out.card("hw:E30")->fields().active);
    ASSERT_EQ(out.networkCards().size(), 2u);
    EXPECT_EQ(out.networkCards()[0].name, "Cocina");
    EXPECT_EQ(out.networkCards()[0].detail, "Chromecast");
    EXPECT_EQ(out.networkCards()[1].detail, "Chromecast · Chromecast Audio");
    EXPECT_EQ(out.networkSection()->count(), 2);
    EXPECT_FALSE(out.emptyNetworkText()->isVisibleTo(&view));
    EXPECT_EQ(out.airPlaySection()->count(), 1);

    // Choosing a local card changes the player's device, and the mark moves with it: one card
    // gains it and the other loses it.
    click(out.card("hw:PCH"));
    EXPECT_EQ(harness.player->deviceUID(), "hw:PCH");
    EXPECT_TRUE(out.card("hw:PCH")->fields().active);
    EXPECT_FALSE(out.card("hw:E30")->fields().active);

    click(out.card("airplay"));
    // The first click on AirPlay does two things: it moves playback to the renderer and asks for
    // the window.
    EXPECT_TRUE(harness.player->onAirPlay());
    EXPECT_EQ(opened, std::vector<std::string>{"airplay"});
    EXPECT_EQ(out.card("airplay")->fields().name, "Sonando por AirPlay");
    EXPECT_FALSE(out.card("hw:PCH")->fields().active);  // a renderer plays
    const auto renderer = harness.player->renderer();
    click(out.card("airplay"));  // in use already: only the window opens
    // The same renderer object as before the click shows that playback was not started again.
    EXPECT_EQ(harness.player->renderer(), renderer);
    EXPECT_EQ(opened.size(), 2u);

    click(out.card("hw:E30"));  // back to a local device: the renderer stops first
    EXPECT_FALSE(harness.player->renderer());
    EXPECT_EQ(harness.player->deviceUID(), "hw:E30");

    click(out.card("c1"));
    // The request reached the factory, which returned nothing, so the card must not claim to be in
    // use.
    EXPECT_EQ(asked, std::vector<std::string>{"c1"});
    EXPECT_FALSE(out.card("c1")->fields().active);  // no renderer could be made

    // The switches and the remembered groups.
    click(out.exclusiveSwitch());
    // Agreement alone would also hold if the click did nothing, so the next line checks that
    // exclusive mode is really on.
    EXPECT_EQ(harness.player->exclusive(), out.exclusiveSwitch()->isChecked());
    EXPECT_TRUE(harness.player->exclusive());
    click(out.localSection()->header());
    EXPECT_FALSE(out.localSection()->isOpen());
    // Closing the group is written to the settings at once. The closed header then names the
    // active device, since its card can no longer be seen.
    EXPECT_EQ(harness.settings->boolean("outputs.open.mac"), false);
    EXPECT_EQ(out.localSection()->shownActiveName(), "Topping E30");
    EXPECT_FALSE(out.localSection()->contentWidget()->isVisibleTo(&view));
}

TEST_F(InspectorTest, QueueSummaryMarksAndActions) {
    QueueView view(*harness.player, harness.radio.get(), &covers);
    EXPECT_EQ(view.summaryText(), "0 pistas · 0:00");
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.list()->model()->rowCount(), 0);

    harness.player->play({track(1, 200), track(2, 300), track(3, 100)}, 0);
    struct Case {
        std::optional<int> index;
        double position;
        QString summary;
    };
    // The summary gives the time left. At 50 s into track 2 that is 300 - 50 + 100 = 350 s, or
    // 5:50. Without an index the position is taken from the whole 600 s, leaving 580 s, or 9:40. A
    // position past the end of the last track, or an index beyond the queue, gives 0:00 and not a
    // negative time.
    const Case cases[] = {
        {1, 50, "3 pistas · 5:50"},
        {std::nullopt, 20, "3 pistas · 9:40"},
        {2, 500, "3 pistas · 0:00"},
        {7, 0, "3 pistas · 0:00"},
    };
    const int recounts = view.recounts();
    for (const Case& c : cases) {
        CoreStatus s = test::PlayerHarness::playing(0, c.position);
        s.index = c.index;
        harness.tick(s);
        EXPECT_EQ(view.summaryText(), c.summary) << c.position;
        // Index 7 lies outside the three rows, so no row is marked, just as when there is no
        // index.
        const bool inQueue = c.index && *c.index < 3;
        EXPECT_EQ(view.currentRow(), inQueue ? c.index : std::nullopt);
    }
    EXPECT_EQ(view.recounts(), recounts);  // statuses never recount the queue

    harness.tick(test::PlayerHarness::playing(1, 5));
    // Row 1 is playing. Its menu still lists the removal, but disabled; the row after it can be
    // removed.
    QMenu* menu = view.menuFor(1);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Quitar de la cola");
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu = view.menuFor(2);
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(harness.player->queue().size(), 2u);
    EXPECT_EQ(view.list()->model()->rowCount(), 2);

    // Clears what play() and the earlier steps sent, so the command found last must come from the
    // menu.
    harness.engine->commands.clear();
    view.menuFor(0)->actions()[0]->trigger();
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::play(0, 0));

    view.radioButton()->click();
    // Compares the radio with the button and not with a fixed value, so the check holds whichever
    // state it began in.
    EXPECT_EQ(harness.radio->enabled(), view.radioButton()->isChecked());

    click(view.clearButton());
    EXPECT_TRUE(harness.player->queue().empty());
    EXPECT_FALSE(view.clearButton()->isEnabled());
}

// The radio's mark says, on hover, that the radio chose the entry; the rest of the row says nothing.
TEST_F(InspectorTest, RadioMarkHasItsHelpText) {
    // The rows are given the queue and the chosen paths by address. Both are declared before the
    // rows and so outlive them.
    const std::vector<Track> queue{track(1, 200), track(2, 300)};
    const std::unordered_set<std::string> chosen{queue[1].path};
    QueueRows rows;
    rows.setQueue(&queue);
    rows.setRadioPaths(&chosen);
    QListView list;
    list.setModel(&rows);
    // setItemDelegate() does not take ownership, so the list is made the parent and deletes the
    // delegate.
    auto* delegate = new QueueRowDelegate(rows, covers, &list);
    list.setItemDelegate(delegate);
    list.resize(360, 200);
    list.show();
    // The row rectangles and tips below are worked out on a list that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (const auto& [language, help] : {std::pair{"es", "Elegida por la radio"}, {"en", "Chosen by the radio"}}) {
        test::ScopedLanguage scoped(language);
        struct Case {
            int row;
            bool onMark;
            QString expected;
        };
        for (const Case& c : {Case{1, true, QString::fromUtf8(help)}, Case{1, false, QString()}, Case{0, true, QString()}}) {
            // Removes the tip of the case before, which could otherwise be read as this one's
            // answer.
            QToolTip::hideText();
            QStyleOptionViewItem option;
            option.rect = list.visualRect(rows.index(c.row));
            const QRectF mark = delegate->radioMark(option, rows.index(c.row));
            EXPECT_EQ(mark.isEmpty(), c.row == 0) << language << c.row;
            // Row 0 has no mark: the probe goes where a mark would stand.
            const QPoint probe = !c.onMark ? QPoint(option.rect.left() + 80, option.rect.center().y())
                                 : mark.isEmpty() ? QPoint(option.rect.right() - 60, option.rect.center().y())
                                                  : mark.center().toPoint();
            // Sending the help event straight to the viewport skips the hover delay. The view
            // passes it on to the delegate, and whether it is accepted tells if a tip was given.
            QHelpEvent event(QEvent::ToolTip, probe, list.viewport()->mapToGlobal(probe));
            QApplication::sendEvent(list.viewport(), &event);
            // A tip shows only for the event taken: one that goes away fades for a moment after.
            const QString shown = event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
            EXPECT_EQ(shown.toStdString(), c.expected.toStdString()) << language << c.row << c.onMark;
        }
    }
    // Tips belong to the whole application, so none is left showing for the next test.
    QToolTip::hideText();
}

TEST_F(InspectorTest, Screenshots) {
    harness.player->play({track(1, 200), track(2, 300), track(3, 100)}, 0);
    harness.tick(playing(0, 42));
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        const QString look = dark ? "dark" : "light";
        for (InspectorTab t : {InspectorTab::signal, InspectorTab::queue}) {
            // Set before the view is built, so the view opens on this tab with no click.
            tab.set(t);
            InspectorView view(*harness.player, tab, sources());
            view.resize(380, 1250);
            view.show();
            // Gives the new view a status after it is shown, so the picture has playing content
            // and not the idle state.
            harness.tick(playing(0, 43));
            QApplication::processEvents();
            const QString name = t == InspectorTab::signal ? "inspector_signal_" : "inspector_queue_";
            EXPECT_FALSE(test::saveScreenshot(view, name + look).isEmpty());
        }
    }
    Theme::setDark(true);
}

}  // namespace
}  // namespace quavel
