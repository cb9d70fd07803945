// The meters at rest: once playback is paused and the needles, bars and
// reels have settled, the drawer and the desktop cassette leave the frame
// clock and paint nothing more until the player publishes again; while the
// clock still runs, a frame that changes nothing on screen repaints nothing,
// nor anything another of the program's windows covers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MeterFixture.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Meters/OnScreen.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Meters/CassetteWidgetController.h"
#include "UI/Meters/CassetteWidgetView.h"
#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/VUDrawer.h"
#include "UI/Meters/VUMeterFace.h"
#include "support/OnADisplay.h"

namespace quavel {
namespace {

// Counts the paint events of every widget while installed, and what they painted.
class Paints : public QObject {
public:
    Paints() { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }
    int of(const QObject* widget) const {
        const auto it = counts.find(widget);
        return it == counts.end() ? 0 : it->second;
    }
    // What `view` and its children painted, in its coordinates.
    QRegion painted(const QWidget* view) const {
        QRegion out;
        for (const auto& [widget, region] : regions)
            if (widget == view || view->isAncestorOf(widget)) out += region.translated(widget->mapTo(view, QPoint()));
        return out;
    }
    std::map<const QObject*, int> counts;
    std::map<const QWidget*, QRegion> regions;
    std::vector<std::pair<const QWidget*, QRegion>> events;  // each paint event, in its widget's coordinates

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        ++counts[watched];
        if (!watched->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(watched);
        regions[widget] += static_cast<QPaintEvent*>(event)->region();
        events.emplace_back(widget, static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// Frames of 1/60 s until `done` (at most `seconds`), painting what they asked for.
template <class Done>
void runUntil(test::MeterFixture& f, Done done, double seconds = 15) {
    for (int i = 0; i < seconds * 60 && !done(); ++i) {
        f.run(1);
        if (i % 10 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
}

class MetersAtRestTest : public ::testing::Test {
protected:
    test::MeterFixture f;

    // Plays `frames` frames, each shown before the next.
    void playFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            f.run(1);
            QApplication::processEvents();
        }
    }
};

TEST_F(MetersAtRestTest, DrawerLeavesTheClockOncePausedAndSettled) {
    VUDrawer drawer({&f.player(), f.harness.settings.get(), f.frames.get(), f.tap.get()});
    drawer.resize(1400, VUDrawer::kHeight);
    drawer.show();
    f.play(-6);
    f.run(60);
    EXPECT_EQ(f.frames->handlerCount(), 3u);  // needles, spectrum, cassette

    // Paused, the engine renders no more frames.
    f.play(-6, true);
    f.harness.engine->nextMeanSquares = {-1, -1};
    runUntil(f, [&] { return !f.frames->running(); });
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    EXPECT_FALSE(f.frames->running());
    {
        Paints paints;
        f.run(30);
        QApplication::processEvents();
        EXPECT_TRUE(paints.counts.empty());
    }
    // Playing again brings every instrument back on the clock.
    f.play(-6);
    EXPECT_EQ(f.frames->handlerCount(), 3u);
    f.run(30);
    EXPECT_GT(drawer.face(0)->face().deflection, 0.1);
}

TEST_F(MetersAtRestTest, FramesThatChangeNothingOnScreenRepaintNothing) {
    // A deck whose player is paused from the start: its reels stand, its bars are out.
    CassetteDeck deck(&f.player(), f.frames.get(), f.tap.get());
    VUMeterFace face(QStringLiteral("L"));
    SpectrumView spectrum;
    deck.resize(351, 172);
    face.resize(302, 172);
    spectrum.resize(330, 172);
    for (QWidget* w : std::initializer_list<QWidget*>{&deck, &face, &spectrum}) w->show();
    f.play(-120, true);
    f.run(2);
    face.setDeflection(0.5);
    const std::vector<double> bands(31, 0.4);
    spectrum.setBands(bands, bands);
    QApplication::processEvents();

    Paints paints;
    for (int i = 0; i < 20; ++i) {
        f.run(1);
        // The needle moves by far less than a pixel; the bars keep their segments.
        face.setDeflection(0.5 + 1e-5 * (i + 1));
        spectrum.setBands(std::vector<double>(31, 0.4 + 1e-4 * (i + 1)), bands);
        QApplication::processEvents();
    }
    EXPECT_EQ(paints.of(&deck), 0);
    EXPECT_EQ(paints.of(&face), 0);
    EXPECT_EQ(paints.of(&spectrum), 0);
    // A visible move still repaints.
    face.setDeflection(0.9);
    spectrum.setBands(std::vector<double>(31, 0.8), bands);
    QApplication::processEvents();
    EXPECT_EQ(paints.of(&face), 1);
    EXPECT_EQ(paints.of(&spectrum), 1);
}

TEST_F(MetersAtRestTest, APlayingDeckRepaintsNothingBehindIt) {
    // The reels and bars lie inside the deck's opaque body: a frame repaints
    // them over the kept body, and neither the deck's host nor the body itself.
    QWidget host;
    host.resize(400, 200);
    auto* deck = new CassetteDeck(&f.player(), f.frames.get(), f.tap.get(), &host);
    deck->setGeometry(20, 10, 351, 172);
    host.show();
    f.play(-6);
    f.run(10);
    QApplication::processEvents();
    Paints paints;
    playFrames(30);
    int moving = 0;
    for (const QWidget* part : deck->findChildren<QWidget*>()) moving += paints.of(part);
    EXPECT_GT(moving, 10);
    EXPECT_EQ(paints.of(&host), 0);
    EXPECT_EQ(paints.of(deck), 0);
}

TEST_F(MetersAtRestTest, ASteadyToneTurnsTheReelsAndRepaintsNothingOfTheBars) {
    CassetteDeck deck(&f.player(), f.frames.get(), f.tap.get());
    deck.resize(351, 172);
    deck.show();
    f.play(-6);
    f.run(180);  // the bars settle
    QApplication::processEvents();
    Paints paints;
    playFrames(30);
    const QRectF bounds(deck.rect());
    EXPECT_TRUE(paints.painted(&deck).intersects(TapeDeckView::reelArea(bounds)));
    EXPECT_FALSE(paints.painted(&deck).intersects(TapeDeckView::lightArea(bounds)));
}

// A frame repaints the hub that turned; the packs around the hubs, whose
// edges move far slower, are repainted only once they moved by a pixel.
TEST_F(MetersAtRestTest, ATurningHubRepaintsItselfNotTheReelsWindow) {
    if (!test::onADisplay(true)) return;
    QWidget host;
    host.setGeometry(100, 100, 760, 380);
    auto* deck = new CassetteDeck(&f.player(), f.frames.get(), f.tap.get(), &host);
    deck->setGeometry(20, 10, 700, 343);  // as large as in the full player
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    f.play(-6);
    f.run(60);  // the reels spin up
    QApplication::processEvents();
    Paints paints;
    playFrames(60);
    const QRectF bounds(deck->rect());
    const QRegion hubs = TapeDeckView::hubArea(bounds, 0) + TapeDeckView::hubArea(bounds, 1);
    const QRegion packs = TapeDeckView::reelArea(bounds) - hubs;
    int hubFrames = 0, packFrames = 0;
    for (const auto& [widget, region] : paints.events) {
        if (widget != deck && !deck->isAncestorOf(widget)) continue;
        const QRegion painted = region.translated(widget->mapTo(deck, QPoint()));
        hubFrames += painted.intersects(hubs);
        packFrames += painted.intersects(packs);
    }
    // The empty take-up reel's hub turns more than a pixel a frame.
    EXPECT_GE(hubFrames, 50);
    EXPECT_LE(packFrames, 12);
}

// The largest difference of any channel between two pictures' pixels in `area`.
int largestDifference(const QImage& a, const QImage& b, const QRect& area) {
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A deck inside a window shows its hubs where a deck drawn on its own does:
// the hubs' kept pictures are laid by device pixels, which for a widget
// inside a window count from the window's corner.
TEST_F(MetersAtRestTest, ADeckInsideAWindowShowsItsHubs) {
    if (!test::onADisplay(true)) return;
    QWidget host;
    host.setGeometry(100, 100, 760, 380);
    auto* deck = new CassetteDeck(&f.player(), f.frames.get(), f.tap.get(), &host);
    deck->setGeometry(20, 10, 700, 343);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    f.play(-120, true);  // paused: the reels stand
    runUntil(f, [&] { return !f.frames->running(); });
    const QRectF bounds(deck->rect());
    QImage alone(deck->size(), QImage::Format_RGB32);
    alone.fill(Qt::black);
    {
        QPainter p(&alone);
        TapeDeckView::paint(p, bounds, deck->state());
    }
    QImage shown;
    const bool same = QTest::qWaitFor([&] {
        QApplication::processEvents();
        shown = host.screen()->grabWindow(host.winId(), 20, 10, 700, 343).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != alone.size()) return false;
        for (int reel = 0; reel < 2; ++reel)
            if (largestDifference(shown, alone, TapeDeckView::hubArea(bounds, reel).boundingRect()) > 8) return false;
        return true;
    });
    EXPECT_TRUE(same) << "largest difference over the hubs: "
                      << (shown.size() == alone.size()
                              ? largestDifference(shown, alone, TapeDeckView::hubArea(bounds, 0).boundingRect())
                              : 255);
}

// A bar that grows by a segment repaints that segment with its glow, not the
// whole strip of both bars; the lamp going out repaints the lamp.
TEST(TapeDeckAreasTest, ASegmentThatChangesRepaintsItselfNotTheStrip) {
    const QRectF bounds(0, 0, 351, 172);
    const QRegion strip = TapeDeckView::lightArea(bounds);
    TapeDeckView::State shown, now;
    shown.playing = now.playing = true;
    shown.levels = {0.5, 0.5};
    now.levels = {0.5 + 1.0 / TapeDeckView::kSegments, 0.5};  // the first bar's 16th segment lights
    const QRegion segment = TapeDeckView::changedArea(shown, now, bounds, 1);
    ASSERT_FALSE(segment.isEmpty());
    EXPECT_TRUE((segment - strip).isEmpty());
    EXPECT_LT(segment.boundingRect().width() * 8, strip.boundingRect().width()) << segment.boundingRect().width();
    now = shown;
    now.playing = false;
    const QRegion lamp = TapeDeckView::changedArea(shown, now, bounds, 1);
    ASSERT_FALSE(lamp.isEmpty());
    EXPECT_FALSE(lamp.intersects(segment));
    EXPECT_LT(lamp.boundingRect().width() * 8, strip.boundingRect().width());
}

// Frames in which only the hubs turned, painted over the kept packs, leave
// the picture a whole paint of the same state gives, without a seam.
TEST(TapeDeckAreasTest, HubsTurnedOverTheKeptPacksShowWhatAWholePaintShows) {
    const QRectF bounds(0, 0, 700, 343);
    TapeDeckView::State state;
    state.leftAngle = -10;
    state.rightAngle = -20;
    state.leftFraction = 0.6;
    state.levels = state.peaks = {0.5, 0.4};
    state.playing = true;
    QImage shown(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    TapeDeckView::Layers layers;
    {
        QPainter p(&shown);
        layers.paint(p, bounds, state);
    }
    const QRegion hubs = TapeDeckView::hubArea(bounds, 0) + TapeDeckView::hubArea(bounds, 1);
    state.leftPackAngle = state.leftAngle;
    state.rightPackAngle = state.rightAngle;
    for (int frame = 0; frame < 20; ++frame) {
        state.leftAngle -= 2.5;
        state.rightAngle -= 4;
        QPainter p(&shown);
        p.setClipRegion(hubs);
        layers.paint(p, bounds, state, hubs);
    }
    EXPECT_EQ(layers.packs.draws(), 1);
    QImage whole(shown.size(), shown.format());
    whole.fill(Qt::transparent);
    TapeDeckView::Layers fresh;
    {
        QPainter p(&whole);
        fresh.paint(p, bounds, state);
    }
    EXPECT_TRUE(shown == whole);
}

TEST_F(MetersAtRestTest, APlayingDeckPartlyUnderAnotherOfTheProgramsWindowsPaintsOnlyWhatShows) {
    // The full player's deck beside the tower: its left reel shows, the rest lies under the tower.
    if (!test::onADisplay()) return;
    QWidget host;
    host.setGeometry(100, 100, 400, 200);
    auto* deck = new CassetteDeck(&f.player(), f.frames.get(), f.tap.get(), &host);
    deck->setGeometry(20, 10, 351, 172);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QRect shows(0, 0, 150, 172);
    QWidget front;
    front.setGeometry(100 + 20 + shows.width(), 50, 600, 400);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    const auto* onScreen = deck->findChild<OnScreen*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen->shown() == QRegion(shows); }));

    f.play(-6);
    f.run(10);
    QApplication::processEvents();
    {
        Paints paints;
        playFrames(30);
        EXPECT_FALSE(paints.painted(deck).isEmpty());
        EXPECT_EQ(paints.painted(deck) - shows, QRegion());
    }
    // What moved under the window is painted once it shows.
    Paints paints;
    front.hide();
    const QRegion beneath = TapeDeckView::movingArea(QRectF(deck->rect())) - QRegion(shows);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        f.run(1);
        return (beneath - paints.painted(deck)).isEmpty();
    }));
}

TEST_F(MetersAtRestTest, DesktopCassetteRestsOncePausedAndWakesForThePlayer) {
    CassetteWidgetController c(f.harness.settings.get(), f.frames.get(), [] { return true; });
    c.attach(f.player());
    c.show();
    ASSERT_NE(c.view(), nullptr);
    f.play(-6);
    f.run(60);
    ASSERT_EQ(f.frames->handlerCount(), 1u);
    f.play(-6, true);
    runUntil(f, [&] { return !f.frames->running(); }, 5);
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    {
        Paints paints;
        f.run(30);
        QApplication::processEvents();
        EXPECT_EQ(paints.of(c.view()), 0);
    }
    f.play(-6);
    EXPECT_EQ(f.frames->handlerCount(), 1u);
    const double before = c.view()->face().rightAngle;
    f.run(30);
    EXPECT_LT(c.view()->face().rightAngle, before);
}

}  // namespace
}  // namespace quavel
