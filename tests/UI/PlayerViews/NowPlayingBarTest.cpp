// The now-playing bar and its waveform seek bar over a real Player on a
// scripted engine: the controls drive the player, seeks happen once on
// release, and the 20 Hz status touches only the live widgets. Screenshots
// in both appearances.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <QSlider>
#include <QElapsedTimer>
#include <QTest>

#include "Engine/TrackDecoder.h"
#include "Library/ArtworkStore.h"
#include "Library/WaveformStore.h"
#include "Player/PlayerHarness.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/PlayerViews/LevelMeters.h"
#include "UI/PlayerViews/NowPlayingBar.h"
#include "UI/PlayerViews/WaveformBar.h"
#include "UI/Shell/MainWindow.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using C = NowPlayingBar::Control;

// A decoder of a swelling, pulsing tone so the outline has a shape.
class ShapeDecoder : public TrackDecoder {
public:
    const SourceFormat& source() const override { return format_; }
    // 48000 frames at this rate are 48 s of sound. The 200 s that the tests use as a track's
    // length come from status(), not from the decoder.
    double outputRate() const override { return 1000; }
    int channels() const override { return 1; }
    int64_t totalFrames() const override { return kFrames; }
    int64_t position() const override { return at_; }
    bool isDoP() const override { return false; }
    std::string decodeDescription() const override { return {}; }
    // Gives at most the frames that are left and returns 0 once at_ has reached kFrames, which is
    // how a reader learns that the sound has ended.
    int64_t read(float* out, int64_t frames) override {
        const int64_t n = std::min(frames, kFrames - at_);
        // Each sample depends only on the absolute frame, so the outline is the same whatever
        // block size is read. The swell factor runs between 0.3 and 1.0 and repeats about every
        // 4488 frames (pi / 0.0007), which puts between ten and eleven humps in the outline.
        for (int64_t i = 0; i < n; ++i, ++at_)
            out[i] = float(std::sin(at_ * 0.01) * (0.3 + 0.7 * std::fabs(std::sin(at_ * 0.0007))));
        return n;
    }
    void seek(int64_t frame) override { at_ = frame; }

private:
    static constexpr int64_t kFrames = 48000;
    int64_t at_ = 0;
    SourceFormat format_;
};

// The defaults make a 24-bit, 96 kHz FLAC track, the one the badge test expects to read "24/96".
Track track(const std::string& name, int64_t rate = 96000, int64_t bits = 24, const std::string& codec = "FLAC") {
    return test::sampleTrack(name, rate, bits, codec);
}


// Wires a real Player, the stores and the window's state boxes to one bar. The engine plays
// nothing by itself: a test acts on a widget, reads the commands the engine recorded, and hands
// the bar its next status with harness.tick().
class NowPlayingBarTest : public ::testing::Test {
protected:
    // Declared first so that Spanish is set before the bar is built and stays set until the bar is
    // gone; the expected texts of most tests rely on it.
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    Player& player = harness.start();
    ArtworkStore covers{test::makeTempDir("covers")};
    // The path is ignored and each request gets a fresh ShapeDecoder, so an outline can be
    // computed although the sample tracks name no real sound file.
    WaveformStore waves{test::makeTempDir("waves"), [](const std::string&) {
                            return std::unique_ptr<TrackDecoder>(std::make_unique<ShapeDecoder>());
                        }};
    // These three boxes stand in for the main window's state. The bar's tool buttons write them
    // and the tests read them back, or set them to act as another part of the window.
    StateBox<bool> showInspector{false};
    StateBox<InspectorTab> inspectorTab{InspectorTab::queue};
    StateBox<std::optional<DrawerTab>> drawer{std::nullopt};
    // The window ids the bar asked to open, in the order it asked.
    std::vector<std::string> opened;
    // Must stay the last member: it is handed the player, the boxes and the stores above, so it
    // has to be built after them and destroyed before them.
    NowPlayingBar bar{player,
                      {&showInspector, &inspectorTab, &drawer, harness.settings.get(),
                       [this](const std::string& id) { opened.push_back(id); }},
                      nullptr, &waves, &covers};

    // Builds the status the engine would report for a queued track. The track is looked up in the
    // player's queue, so play() has to fill the queue before an index is used here.
    CoreStatus status(int index, double position, double duration, bool paused = false) {
        CoreStatus s = test::PlayerHarness::playing(index, position, paused);
        s.duration = duration;
        const Track& t = player.queue().at(size_t(index));
        s.trackID = t.id;
        s.source = test::sourceFormatOf(t);
        s.output.deviceRate = t.isDSD ? 176400 : double(t.sampleRate);  // DSD converted to PCM
        return s;
    }
    // Player::play() only sends commands to the scripted engine; the tick afterwards reports track
    // 0 as playing, 200 s long, and that report is what the bar's seek positions are worked out
    // from.
    void play(std::vector<Track> tracks, double position = 30) {
        player.play(tracks, 0);
        harness.tick(status(0, position, 200));
    }
    // Mouse tests compute their points from widget sizes, so the bar has to be shown and laid out
    // first; processing events lets the layout settle before a width is read.
    void showWide() {
        bar.resize(1240, NowPlayingBar::kHeight);
        bar.show();
        QApplication::processEvents();
    }
    // Filters the engine's whole command list, which keeps growing until a test clears it. Clear
    // engine->commands before the gesture whose seeks are to be counted.
    std::vector<CoreCommand> seeks() const {
        std::vector<CoreCommand> out;
        for (const CoreCommand& c : harness.engine->commands)
            if (c.as<CoreCommand::Seek>()) out.push_back(c);
        return out;
    }
    // Lays the bar out as the event loop would, then saves what it draws.
    void shot(const QString& name) {
        QApplication::processEvents();
        test::saveScreenshot(bar, name);
    }
    // Runs the event loop until the store publishes an outline (at most 20 s).
    bool awaitOutline() {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The event loop must turn here for the outline to arrive. An outline that is already
        // published ends the wait at once.
        while (waves.peaks().empty() && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !waves.peaks().empty();
    }
};

// Nothing is played or ticked here, so this is the state the bar has straight after construction.
TEST_F(NowPlayingBarTest, EmptyQueueShowsTheInvitationWithTheJumpsOff) {
    EXPECT_EQ(bar.titleText(), "Quavel");
    EXPECT_EQ(bar.subtitleText(), "Elige un álbum para empezar");
    EXPECT_FALSE(bar.badgeShown());
    EXPECT_EQ(bar.symbol(C::playPause), "play.fill");
    EXPECT_EQ(bar.control(C::playPause)->toolTip(), "Reproducir");
    EXPECT_FALSE(bar.control(C::back15)->isEnabled());
    EXPECT_FALSE(bar.control(C::forward15)->isEnabled());
    EXPECT_FALSE(bar.timeSlider()->isEnabled());
    EXPECT_EQ(bar.elapsedText(), "0:00");
    EXPECT_EQ(bar.totalText(), "0:00");
    // With no track the slider's maximum is still 1000 and not 0; it is the disabled state that
    // keeps it from being dragged.
    EXPECT_EQ(bar.timeSlider()->maximum(), 1000);
}

TEST_F(NowPlayingBarTest, TrackTextsAndTheSourceBadge) {
    Track dsd = track("Dsd", 2822400, 1, "DSF");
    // Set by hand next to the one-bit format, because status() looks at this flag to choose the
    // converted device rate.
    dsd.isDSD = true;
    Track mp3 = track("Mp3", 44100, 0, "MP3");
    struct Case {
        Track track;
        QString badge;
    };
    // The badge is bits over kHz, with the decimal comma of Spanish. DSD goes by its multiple of
    // 44100, so 2822400 / 44100 gives DSD64, and the lossy track, which has 0 bits, shows its
    // codec name.
    const Case cases[] = {
        {track("Hi"), "24/96"}, {track("Cd", 44100, 16), "16/44,1"}, {dsd, "DSD64"}, {mp3, "MP3"},
    };
    for (const Case& c : cases) {
        play({c.track});
        EXPECT_EQ(bar.titleText(), QString::fromStdString(c.track.title));
        EXPECT_EQ(bar.subtitleText(), "Bill Evans Trio \u2014 Sunday at the Village Vanguard");
        ASSERT_TRUE(bar.badgeShown()) << c.track.title;
        EXPECT_EQ(bar.badgeText(), c.badge);
    }
    // The queue now holds the last case, the 44.1 kHz MP3. The rate text must read 96 kHz all the
    // same, since it follows the device's rate and not the track's.
    CoreStatus s = status(0, 1, 200);
    s.output.deviceRate = 96000;
    s.output.exclusive = true;
    harness.tick(s);
    EXPECT_EQ(bar.rateText(), "96 kHz \u00b7 Hog");
    // The same status object is carried on from step to step, so each tick differs from the one
    // before in a single field. A loading message takes the place of the artist and album.
    s.loading = "Copiando…";
    harness.tick(s);
    EXPECT_EQ(bar.subtitleText(), "Copiando…");
    // The track is still in the queue here; the badge goes away because nothing is playing.
    s.playing = false;
    harness.tick(s);
    EXPECT_FALSE(bar.badgeShown());
}

// At the main window's least width and at a laptop's, in both languages, no
// control of the bar lies over another or past its edge: the track column
// gives the transport the room it needs, its lines whole or cut with "…".
TEST_F(NowPlayingBarTest, AtTheWindowsLeastWidthNoControlLiesOverAnother) {
    // The title is long on purpose, so that the narrow width forces the track column to cut its
    // text.
    play({track("Allegro ma non troppo from the Sonata in E minor for violin and cello")});
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage shown(language);
        // Hides the fixture's bar, which was built in Spanish. A new one is built under each
        // language so that its texts, and the widths they need, belong to that language.
        NowPlayingBar bar{player, {&showInspector, &inspectorTab, &drawer, harness.settings.get(), {}}, nullptr,
                          &waves, &covers};
        for (const int width : {MainWindow::minimumContentSize().width(), 1366}) {
            bar.resize(width, NowPlayingBar::kHeight);
            bar.show();
            QApplication::processEvents();
            const std::string at = std::string(language) + " " + std::to_string(width);
            std::vector<std::pair<int, QRect>> parts;
            // Relies on cover being the first value of Control and vu the last, without gaps. A
            // control added after vu would go unchecked until this bound is moved.
            for (int c = int(C::cover); c <= int(C::vu); ++c) {
                QWidget* w = bar.control(C(c));
                if (w->isVisibleTo(&bar)) parts.emplace_back(c, QRect(w->mapTo(&bar, QPoint()), w->size()));
            }
            for (QWidget* w : std::initializer_list<QWidget*>{bar.timeSlider(), bar.waveform(), bar.meters(), bar.volume()})
                parts.emplace_back(100, QRect(w->mapTo(&bar, QPoint()), w->size()));
            for (QLabel* line : bar.findChildren<QLabel*>()) {
                // Only labels that carry their uncut text in this property are checked as text
                // lines; other labels are skipped.
                if (!line->property("fullText").isValid()) continue;
                parts.emplace_back(200, QRect(line->mapTo(&bar, QPoint()), line->size()));
                const QString text = line->text(), full = line->property("fullText").toString();
                EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(text), line->width()) << at;
                EXPECT_TRUE(text == full || text.endsWith(QChar(0x2026))) << at << " " << text.toStdString();
            }
            // A part is shown whole: no column it sits in cuts it off.
            for (QWidget* w : bar.findChildren<QWidget*>()) {
                if (!w->isVisibleTo(&bar)) continue;
                // Climbs through every ancestor below the bar. Rectangles mapped to the bar can
                // look fine while a narrower column in between clips the widget, and only the
                // comparison with each parent shows that.
                for (QWidget* up = w->parentWidget(); up && up != &bar; up = up->parentWidget())
                    EXPECT_TRUE(up->rect().contains(QRect(w->mapTo(up, QPoint()), w->size())))
                        << at << " " << w->metaObject()->className() << " cut by its "
                        << up->metaObject()->className();
            }
            // Starting j after i compares each pair once and never a part with itself. Parts that
            // merely touch pass, since QRect::intersects needs a shared pixel.
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(bar.rect().contains(parts[i].second)) << at << " part " << parts[i].first;
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                        << at << " parts " << parts[i].first << " and " << parts[j].first;
            }
            for (bool dark : {true, false}) {
                Theme::setDark(dark);
                QApplication::processEvents();
                test::saveScreenshot(bar, QStringLiteral("now-playing-bar-%1-%2-%3")
                                              .arg(language)
                                              .arg(width)
                                              .arg(dark ? "dark" : "light"));
            }
            // The theme is shared by the whole program, so the dark look is put back before the
            // next width and the next test.
            Theme::setDark(true);
        }
    }
}

TEST_F(NowPlayingBarTest, ButtonsDriveThePlayer) {
    play({track("A"), track("B"), track("C")}, 100);
    showWide();
    harness.engine->commands.clear();
    // All four start from 100 s into track 0: fifteen seconds back is 85, forward is 115, and next
    // plays index 1 from its start.
    const std::pair<C, CoreCommand> cases[] = {
        {C::playPause, CoreCommand::pause(true)},
        {C::back15, CoreCommand::seek(85)},
        {C::forward15, CoreCommand::seek(115)},
        {C::next, CoreCommand::play(1, 0)},
    };
    for (const auto& [control, command] : cases) {
        harness.engine->commands.clear();
        // A real click at the centre also proves that the button is shown and enabled, which
        // calling the player directly would not.
        QTest::mouseClick(bar.control(control), Qt::LeftButton, {}, bar.control(control)->rect().center());
        ASSERT_FALSE(harness.engine->commands.empty());
        EXPECT_EQ(harness.engine->commands.back(), command);
        // The click has changed what the player believes, for instance that it is paused. This
        // tick puts it back to playing track 0 at 100 s for the next case.
        harness.tick(status(0, 100, 200));
    }
    // Moves to track 1, so that going back to track 0 would be possible and restarting the current
    // track is a real choice.
    harness.tick(status(1, 100, 200));
    harness.engine->commands.clear();
    QTest::mouseClick(bar.control(C::previous), Qt::LeftButton, {}, bar.control(C::previous)->rect().center());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::seek(0));  // more than 3 s played: restart

    EXPECT_FALSE(bar.isOn(C::shuffle));
    static_cast<QAbstractButton*>(bar.control(C::shuffle))->click();
    EXPECT_TRUE(player.shuffle());
    EXPECT_TRUE(bar.isOn(C::shuffle));
    EXPECT_EQ(bar.control(C::shuffle)->toolTip(), "Aleatorio activado");

    // One click each takes the mode from off to all, to one, and back to off. Off and all share a
    // symbol, so the lit state is what tells them apart.
    const std::pair<RepeatMode, const char*> repeats[] = {
        {RepeatMode::all, "repeat"}, {RepeatMode::one, "repeat.1"}, {RepeatMode::off, "repeat"}};
    for (const auto& [mode, symbol] : repeats) {
        static_cast<QAbstractButton*>(bar.control(C::repeat))->click();
        EXPECT_EQ(player.repeatMode(), mode);
        EXPECT_EQ(bar.symbol(C::repeat), symbol);
        EXPECT_EQ(bar.isOn(C::repeat), mode != RepeatMode::off);
    }
}

TEST_F(NowPlayingBarTest, ToolButtonsWorkTheMainWindowsState) {
    // click() needs neither a shown widget nor a position, so these buttons work before
    // showWide(); a disabled button would ignore it.
    auto click = [&](C which) { static_cast<QAbstractButton*>(bar.control(which))->click(); };
    click(C::lyrics);
    EXPECT_EQ(drawer.value(), DrawerTab::lyrics);
    EXPECT_TRUE(bar.isOn(C::lyrics));
    click(C::info);
    EXPECT_EQ(drawer.value(), DrawerTab::artist);
    EXPECT_TRUE(bar.isOn(C::info));
    EXPECT_FALSE(bar.isOn(C::lyrics));
    // The drawer is changed from outside the bar. The info button owns both the artist and the
    // album tab, so with album open it closes the drawer instead of switching to artist.
    drawer.set(DrawerTab::album);
    click(C::info);
    EXPECT_EQ(drawer.value(), std::nullopt);

    click(C::vu);
    EXPECT_EQ(harness.settings->boolean("showVU"), true);
    EXPECT_TRUE(bar.isOn(C::vu));
    click(C::vu);
    EXPECT_EQ(harness.settings->boolean("showVU"), false);

    click(C::mini);
    // The cover is clicked through a mouse event at a point, so the bar needs its layout from here
    // on.
    showWide();
    QTest::mouseClick(bar.control(C::cover), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, (std::vector<std::string>{"player-mini", "player-full"}));

    // The badge is shown only while a track plays, so one has to be started before it can be
    // clicked.
    play({track("A")});
    QTest::mouseClick(bar.control(C::badge), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(inspectorTab.value(), InspectorTab::signal);
    EXPECT_TRUE(showInspector.value());

    player.setVolumeMode(VolumeMode::fixed);
    EXPECT_FALSE(bar.volume()->isEnabled());
    EXPECT_EQ(bar.volume()->toolTip(), "Fijo al 100 % (controla desde tu amplificador o altavoces)");
}

TEST_F(NowPlayingBarTest, TimeSliderSeeksOnceOnReleaseAndDropsADragThatOutlivesItsTrack) {
    play({track("A"), track("B")}, 20);
    showWide();
    QSlider* slider = bar.timeSlider();
    harness.engine->commands.clear();
    const QRect groove = slider->rect();
    // Press at a quarter and drag to the middle: half of 200 s is 100 s. The tolerance of 4 s is 2
    // % of the slider, as the style decides exactly how a point maps to a value.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(groove.width() / 4, groove.center().y()));
    QTest::mouseMove(slider, QPoint(groove.width() / 2, groove.center().y()));
    // Ticks go on while the knob is held: the shown time stays at the knob.
    harness.tick(status(0, 21, 200));
    ASSERT_TRUE(bar.scrub().has_value());
    EXPECT_NEAR(*bar.scrub(), 100, 4);
    EXPECT_TRUE(seeks().empty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(groove.width() / 2, groove.center().y()));
    ASSERT_EQ(seeks().size(), 1u);
    EXPECT_NEAR(seeks()[0].as<CoreCommand::Seek>()->seconds, 100, 4);
    EXPECT_FALSE(bar.scrub());

    // The track changes under the held knob: no seek of the next track.
    harness.engine->commands.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(groove.width() / 4, groove.center().y()));
    // Track 1 is reported while the button is still down. Without dropping the drag, the release
    // would seek to about 50 s in a track the user never touched.
    harness.tick(status(1, 0, 200));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(groove.width() / 4, groove.center().y()));
    EXPECT_TRUE(seeks().empty());
}

TEST_F(NowPlayingBarTest, WaveformSeeksOnReleaseOnlyAndClampsToItsEnds) {
    play({track("A"), track("B")}, 50);
    showWide();
    WaveformBar* wave = bar.waveform();
    ASSERT_TRUE(awaitOutline());
    const int w = wave->width();
    const int y = wave->height() / 2;
    harness.engine->commands.clear();

    // The waveform spans the whole length, so x = w / 2 means 100 s. While the button is held, the
    // drag and the drawn progress follow the pointer and no command is sent.
    QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(w / 4, y));
    QTest::mouseMove(wave, QPoint(w / 2, y));
    EXPECT_NEAR(*wave->drag(), 100, 0.5);
    EXPECT_NEAR(wave->progress(), 0.5, 0.01);
    EXPECT_TRUE(seeks().empty());
    QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(w / 2, y));
    ASSERT_EQ(seeks().size(), 1u);
    EXPECT_NEAR(seeks()[0].as<CoreCommand::Seek>()->seconds, 100, 0.5);
    EXPECT_FALSE(wave->drag());

    // Released beyond either end: the start or the end.
    struct Case {
        int x;
        double seconds;
    };
    // Points 30 to the left and right of the widget must give exactly 0 and 200, not a negative
    // time or one past the end; hence the exact comparison.
    for (const Case& c : {Case{-30, 0.0}, Case{w + 30, 200.0}}) {
        harness.engine->commands.clear();
        QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(w / 3, y));
        QTest::mouseMove(wave, QPoint(c.x, y));
        QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(c.x, y));
        ASSERT_EQ(seeks().size(), 1u);
        EXPECT_DOUBLE_EQ(seeks()[0].as<CoreCommand::Seek>()->seconds, c.seconds);
    }

    // The track changes under the held button: no seek of the next one.
    harness.engine->commands.clear();
    QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(w / 3, y));
    // A tick of the same track comes first, then the one that changes the track under the held
    // button.
    harness.tick(status(0, 50, 200));
    harness.tick(status(1, 0, 200));
    QTest::mouseRelease(wave, Qt::LeftButton, {}, QPoint(w / 3, y));
    EXPECT_TRUE(seeks().empty());
    ASSERT_TRUE(awaitOutline());

    // Without a length nothing is dragged or sought.
    harness.tick(status(0, 0, 0));
    harness.engine->commands.clear();
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(w / 2, y));
    EXPECT_TRUE(seeks().empty());
    EXPECT_EQ(wave->progress(), 0);
}

// A position that moves the played edge by less than a device pixel repaints
// nothing; one that crosses pixels repaints only the strip it crossed.
TEST_F(NowPlayingBarTest, WaveformRepaintsOnlyTheStripItsEdgeCrossed) {
    // This switch holds for all waveform bars, so it is turned on again at the end. With animation
    // on, repaints could come that the position did not cause.
    WaveformBar::setAnimated(false);
    play({track("A")}, 0);
    showWide();
    ASSERT_TRUE(awaitOutline());
    WaveformBar* wave = bar.waveform();
    const double pixels = wave->width() * wave->devicePixelRatioF();
    const double perPixel = 200 / pixels;  // seconds a device pixel
    // Puts the edge on a whole device pixel. If the bar were 400 pixels wide, a pixel would be 0.5
    // s and start 50 s; adding 0.4 of a pixel gives 50.2 s with the edge still in pixel 100, and
    // 2.2 gives 51.1 s with the edge in pixel 102.
    const double start = std::floor(pixels / 4) * perPixel;
    wave->setPosition(start, 200);
    // Paints still due from the setup are let through before the log is installed, so that they
    // are not counted.
    QApplication::processEvents();
    std::vector<QRect> painted;
    struct Log : QObject {
        std::vector<QRect>& rects;
        explicit Log(std::vector<QRect>& r) : rects(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } log(painted);
    wave->installEventFilter(&log);
    wave->setPosition(start + 0.4 * perPixel, 200);
    QApplication::processEvents();
    EXPECT_TRUE(painted.empty());
    wave->setPosition(start + 2.2 * perPixel, 200);
    QApplication::processEvents();
    wave->removeEventFilter(&log);
    ASSERT_EQ(painted.size(), 1u);
    // The strip may be a little wider than the two pixels crossed, but far from the whole bar.
    // Paint rectangles are in widget points, which is why the centre is checked against width()
    // and not against device pixels.
    EXPECT_LE(painted[0].width(), 6);
    EXPECT_NEAR(painted[0].center().x(), (start / 200) * wave->width(), 4);
    WaveformBar::setAnimated(true);
}

TEST_F(NowPlayingBarTest, WaveformBarsKeepAMinimumSize) {
    const std::vector<float> peaks{0, 0.5f, 1};
    const auto bars = WaveformBar::bars(peaks, QRectF(0, 0, 300, 28));
    ASSERT_EQ(bars.size(), 3u);
    // Three peaks on 300 points leave 100 to each, of which the bar takes 62. Heights are the peak
    // times 28, so 0.5 gives 14 and 1 fills the height from the top.
    EXPECT_DOUBLE_EQ(bars[0].width(), 62);
    EXPECT_DOUBLE_EQ(bars[0].height(), 2);  // silence still shows a 2-point stub
    EXPECT_DOUBLE_EQ(bars[1].height(), 14);
    EXPECT_DOUBLE_EQ(bars[2].top(), 0);
    EXPECT_DOUBLE_EQ(bars[2].left(), 200);
    // 480 peaks on 200 points: bars 1 point wide, overlapping.
    EXPECT_DOUBLE_EQ(WaveformBar::bars(std::vector<float>(480, 1), QRectF(0, 0, 200, 28))[0].width(), 1);
    // No peaks give no bars, without dividing the width by zero.
    EXPECT_TRUE(WaveformBar::bars({}, QRectF(0, 0, 200, 28)).empty());
}

// Counts paint events per widget.
class PaintLog : public QObject {
public:
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget seen for the first time starts from 0. Returning false below lets the event go
        // on, so watching does not change what is painted.
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

TEST_F(NowPlayingBarTest, StatusTicksTouchOnlyTheLiveWidgets) {
    play({track("A"), track("B")}, 0);
    showWide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Let the first paint and the cover's answer settle: wait for 200 ms
    // without a paint (at most 5 s), so that only the ticks are counted.
    {
        PaintLog settle;
        qApp->installEventFilter(&settle);
        // quiet restarts at each new paint and total never does, so a bar that kept painting could
        // hold the test up for 5 s at most.
        QElapsedTimer quiet, total;
        quiet.start();
        total.start();
        size_t seen = 0;
        while (quiet.elapsed() < 200 && total.elapsed() < 5000) {
            QTest::qWait(20);
            size_t now = 0;
            for (const auto& entry : settle.paints) now += entry.second;
            if (now != seen) {
                seen = now;
                quiet.restart();
            }
        }
        qApp->removeEventFilter(&settle);
    }
    // Taken after the bar has settled. A refresh rebuilds the whole bar, while a tick should reach
    // only the live widgets, so the first count must stand still while the second rises by 40.
    const int refreshes = bar.refreshes();
    const int ticks = bar.ticks();
    PaintLog log;
    qApp->installEventFilter(&log);
    for (int i = 1; i <= 40; ++i) {
        harness.clock.advance(Player::kTickSeconds);
        harness.tick(status(0, i * Player::kTickSeconds, 200));
        // i % 9 differs from one tick to the next, moving the first channel between -6 and -14 dB,
        // so the meters have something new to draw each time.
        player.live().setPeaksDB({float(-6 - i % 9), -20});
        // Run inside the loop, because Qt merges pending updates of a widget: handled only at the
        // end, the 40 ticks could leave a single paint.
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&log);
    EXPECT_EQ(bar.refreshes(), refreshes);
    EXPECT_EQ(bar.ticks(), ticks + 40);
    const std::vector<QWidget*> live = bar.liveWidgets();
    int livePaints = 0;
    for (const auto& [widget, count] : log.paints) {
        if (std::find(live.begin(), live.end(), widget) != live.end()) livePaints += count;
        else ADD_FAILURE() << "a widget that is not live painted: " << widget->metaObject()->className();
    }
    // More paints than ticks, so the test cannot pass by painting nothing. Forty ticks of 0.05 s
    // also make the 0:02 expected next.
    EXPECT_GT(livePaints, 40);
    EXPECT_EQ(bar.elapsedText(), "0:02");
    // No tick follows the new peaks: the meters must take them directly from the live state.
    player.live().setPeaksDB({-6, -12});
    EXPECT_EQ(bar.meters()->peaks(), (std::vector<float>{-6, -12}));
    // A new track is what does call for a full refresh, so the count may now rise and the title
    // changes.
    harness.tick(status(1, 0, 200));
    EXPECT_GT(bar.refreshes(), refreshes);
    EXPECT_EQ(bar.titleText(), "B");
}

// A tick within the same second of a steady track shows nothing new: it
// sets no tooltip, text or state on the bar's widgets; the second that
// turns sets the elapsed time, and a pause the play key.
TEST_F(NowPlayingBarTest, TicksThatShowNothingNewSetNothing) {
    play({track("A")}, 0);
    showWide();
    // Counts the events Qt sends when a tooltip, enabled state, dynamic property or font is set.
    // It watches the whole application, so a change on any widget inside the bar is seen.
    struct Changes : QObject {
        std::map<QEvent::Type, int> counts;
        bool eventFilter(QObject*, QEvent* e) override {
            switch (e->type()) {
                case QEvent::ToolTipChange:
                case QEvent::EnabledChange:
                case QEvent::DynamicPropertyChange:
                case QEvent::FontChange: ++counts[e->type()]; break;
                default: break;
            }
            return false;
        }
    };
    // Brings the bar to 0:01 before counting, so that the turn of the second is not among the
    // counted changes.
    harness.tick(status(0, 1, 200));
    QApplication::processEvents();
    {
        Changes changes;
        qApp->installEventFilter(&changes);
        // Eighteen ticks from 1.05 s to 1.90 s, all of which still read 0:01.
        for (int i = 1; i < 19; ++i) harness.tick(status(0, 1 + 0.05 * i, 200));
        QApplication::processEvents();
        qApp->removeEventFilter(&changes);
        for (const auto& [type, count] : changes.counts) ADD_FAILURE() << "event " << type << " sent " << count << " times";
    }
    EXPECT_EQ(bar.elapsedText(), "0:01");
    harness.tick(status(0, 2, 200));
    EXPECT_EQ(bar.elapsedText(), "0:02");
    EXPECT_EQ(bar.symbol(C::playPause), "pause.fill");
    EXPECT_EQ(bar.control(C::playPause)->toolTip(), "Pausa");
    // Same track and same second, only paused: the play key has to change even though the time
    // shown does not.
    harness.tick(status(0, 2, 200, true));
    EXPECT_EQ(bar.symbol(C::playPause), "play.fill");
    EXPECT_EQ(bar.control(C::playPause)->toolTip(), "Reproducir");
}

// Screenshots for review: playing, paused, DSD, and on a network renderer,
// in the dark and the light appearance.
TEST_F(NowPlayingBarTest, Screenshots) {
    // Without animation a picture cannot catch the waveform halfway through a movement.
    WaveformBar::setAnimated(false);
    Track dsd = track("Peace Piece", 5644800, 1, "DSF");
    dsd.isDSD = true;
    const Track hi = track("Gloria's Step");
    for (const bool dark : {true, false}) {
        Theme::setDark(dark);
        const QString look = dark ? "dark" : "light";
        play({hi}, 83);
        showWide();
        // The outline is computed while the event loop runs; a picture taken sooner could lack the
        // waveform.
        ASSERT_TRUE(awaitOutline());
        player.live().setPeaksDB({-9.5f, -14});
        shot("now-playing-bar-playing-" + look);
        harness.tick(status(0, 83, 200, true));
        shot("now-playing-bar-paused-" + look);

        play({dsd}, 12);
        ASSERT_TRUE(awaitOutline());
        // Close enough to full scale to light the first channel's clip mark, while the second
        // stays clear of it.
        player.live().setPeaksDB({-0.001f, -3});
        shot("now-playing-bar-dsd-" + look);

        auto renderer = std::make_shared<test::RecordingRenderer>();
        renderer->kind = "UPnP";
        NetworkDevice device;
        device.id = "uuid:living-room";
        device.name = "Salón";
        player.setRenderer(renderer, device);
        CoreStatus s = status(0, 40, 200);
        // Replaces the 176400 that status() fills in for the DSD track still in the queue, so the
        // picture shows the rate reported for the network device.
        s.output.deviceRate = 44100;
        harness.tick(s);
        shot("now-playing-bar-network-" + look);
        // Hands playback back from the renderer, so that the light pass starts from the same state
        // as the dark one.
        player.setRenderer(nullptr);
    }
    // Both settings outlive this test, so they are put back for the ones that run after it.
    Theme::setDark(true);
    WaveformBar::setAnimated(true);
}

}  // namespace
}  // namespace quavel
