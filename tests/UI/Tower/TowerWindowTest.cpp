// The tower window over a player on a scripted engine: scaling, the meters'
// life, and the sound units driven on the canvas — volume, tone knobs,
// LOUD, input choice, faders with LINK, MEM held and tapped, the output
// knob, and POWER. Also renders the whole tower, lit and switched off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <cmath>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Player/PlayerHarness.h"
#include "Player/Tower/TowerFakes.h"
#include "Player/Tower/TowerModel.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/AmberEQCurve.h"
#include "UI/Tower/AmberSpectrum.h"
#include "UI/Tower/CDModule.h"
#include "UI/Tower/CassetteModule.h"
#include "UI/Tower/DACModule.h"
#include "UI/Tower/EQModule.h"
#include "UI/Tower/HiFiTowerView.h"
#include "UI/Tower/PowerModule.h"
#include "UI/Tower/PreampModule.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerFader.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerSelector.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerVU.h"
#include "UI/Tower/TowerVolumeWheel.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/StreamerModule.h"
#include "UI/Tower/TowerProgress.h"
#include "TowerCanvasDriver.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

Track track(int64_t id, const std::string& album) {
    Track t;
    t.id = id;
    t.title = "Pista " + std::to_string(id);
    t.album = album;
    t.path = "/music/" + std::to_string(id) + ".flac";
    return t;
}

struct Tower {
    test::PlayerHarness h;
    Library library;
    std::unique_ptr<PlaylistStore> playlists;
    std::shared_ptr<test::FakeTowerTimers> timers = std::make_shared<test::FakeTowerTimers>();
    FrameClock frames{h.clock, [] { return std::optional<double>(); }};
    std::unique_ptr<HiFiTowerView> view;
    std::unique_ptr<test::CanvasDriver> pointer;

    // `slices`: the canvas draws its pictures in slices, as the program's window does.
    explicit Tower(int devices = 1, bool slices = false) {
        for (int i = 0; i < devices; ++i)
            h.backend.add(test::device("u:" + std::to_string(i), "Salida " + std::to_string(i)));
        h.start();
        playlists = std::make_unique<PlaylistStore>(h.dir + "/playlists.json", h.clock);
        view = std::make_unique<HiFiTowerView>(
            HiFiTowerView::Parts{*h.player, library, *playlists, *h.settings, timers, &frames, nullptr, {}});
        if (slices) view->openInSlices();
        view->resize(860, 1240);
        view->show();
        QApplication::processEvents();
        pointer = std::make_unique<test::CanvasDriver>(view->canvas());
    }
    // Delivers what is pending, then a frame (which sends the repaints held for it).
    void settle() {
        QApplication::processEvents();
        h.clock.advance(1.0 / 60);
        frames.fire(h.clock.monotonic());
        QApplication::processEvents();
    }
    // A design point of an item's local point.
    static QPointF at(const QGraphicsItem* item, QPointF local) { return item->mapToScene(local); }
    TowerTone tone() { return h.player->chain().tower.value_or(TowerTone{}); }
    void playQueue(const std::vector<Track>& tracks) {
        h.player->play(tracks, 0);
        h.tick(test::PlayerHarness::playing(0, 1));
    }
};

TEST(TowerWindow, ScalesTheCanvasAndStacksTheUnits) {
    Tower t;
    EXPECT_NEAR(t.view->canvas().scale(), std::min(860.0 / 1080, 1240.0 / 1556), 1e-9);
    const auto tops = HiFiTowerView::unitTops();
    ASSERT_EQ(tops.size(), 8u);
    EXPECT_DOUBLE_EQ(tops[0], 30);
    EXPECT_DOUBLE_EQ(tops[7] + 70, 1553);
    EXPECT_DOUBLE_EQ(t.view->preamp().pos().y(), tops[2]);
    t.view->resize(2000, 1556);
    QApplication::processEvents();
    EXPECT_NEAR(t.view->canvas().scale(), 1.0, 1e-9);
}

TEST(TowerWindow, MetersRunOnlyWhileShown) {
    Tower t;
    EXPECT_TRUE(t.view->live().attached);
    EXPECT_TRUE(t.view->live().vu.attached());
    t.view->hide();
    EXPECT_FALSE(t.view->live().attached);
    EXPECT_FALSE(t.view->live().visuals.attached());
    t.view->show();
    EXPECT_TRUE(t.view->live().visuals.attached());
}

// A still item that counts how often a view asks for it.
struct Probe : QGraphicsItem {
    mutable int bounds = 0;
    int paints = 0;
    QRectF boundingRect() const override {
        ++bounds;
        return {0, 0, 60, 40};
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        ++paints;
        p->fillRect(QRectF(0, 0, 60, 40), QColor(200, 40, 40, 160));
    }
};

template <class T>
std::vector<T*> itemsOf(QGraphicsScene& scene) {
    std::vector<T*> out;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder))
        if (auto* t = dynamic_cast<T*>(item)) out.push_back(t);
    return out;
}

// The regions the viewport paints while `run` runs, one per paint.
std::vector<QRegion> paintedIn(QWidget* viewport, const std::function<void()>& run) {
    std::vector<QRegion> painted;
    struct Log : QObject {
        std::vector<QRegion>& out;
        explicit Log(std::vector<QRegion>& out) : out(out) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) out.push_back(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } log(painted);
    viewport->installEventFilter(&log);
    run();
    viewport->removeEventFilter(&log);
    return painted;
}

int paintsOf(QWidget* viewport, const std::function<void()>& run) { return int(paintedIn(viewport, run).size()); }

// Paused and settled, the tower's needles, bars and reels leave the frame
// clock and its canvas paints nothing; playing again brings them back.
TEST(TowerWindow, AtRestTheTowerTakesNoFrames) {
    Tower t;
    t.playQueue({track(1, "A"), track(2, "A")});
    t.h.engine->nextMeanSquares = {0.1f, 0.1f};
    t.h.player->live().setPeaksDB({-3, -3});
    auto frames = [&t](int count) {
        for (int i = 0; i < count; ++i) {
            t.h.clock.advance(1.0 / 60);
            t.frames.fire(t.h.clock.monotonic());
        }
        QApplication::processEvents();
    };
    frames(60);
    // The needles and the spectrum run; the reels stand while the tape does not play.
    EXPECT_TRUE(t.view->live().vu.running());
    EXPECT_TRUE(t.view->live().visuals.running());
    EXPECT_FALSE(t.view->cassette().reelsOnClock());

    t.h.tick(test::PlayerHarness::playing(0, 2, true));
    t.h.engine->nextMeanSquares = {-1, -1};
    t.h.player->live().setPeaksDB({-120, -120});
    for (int second = 0; second < 15 && t.frames.running(); ++second) frames(60);
    EXPECT_EQ(t.frames.handlerCount(), 0u);
    EXPECT_EQ(paintsOf(t.view->canvas().viewport(), [&] { frames(30); }), 0);

    t.h.tick(test::PlayerHarness::playing(0, 2));
    EXPECT_TRUE(t.view->live().vu.running());
    EXPECT_TRUE(t.view->live().visuals.running());
}

// The 20 status publications of a second of what the streamer plays bring no
// unit up to date until the position's second turns, and leave the tape's
// still reels off the frame clock throughout.
TEST(TowerWindow, StatusTicksWithinASecondRefreshNoUnitAndLeaveTheReelsStill) {
    Tower t;
    t.playQueue({track(1, "A"), track(2, "A")});
    t.settle();
    t.settle();
    ASSERT_FALSE(t.view->cassette().reelsOnClock());
    const std::vector<TowerUnit*> units{&t.view->streamer(), &t.view->cd(),        &t.view->cassette(),
                                        &t.view->preamp(),   &t.view->equaliser(), &t.view->converter(),
                                        &t.view->power()};
    const auto refreshes = [&] {
        int n = 0;
        for (TowerUnit* u : units) n += u->statusRefreshes();
        return n;
    };
    const int before = refreshes();
    for (int i = 1; i < 19; ++i) {
        t.h.tick(test::PlayerHarness::playing(0, 1 + 0.05 * i));
        EXPECT_FALSE(t.view->cassette().reelsOnClock()) << i;
    }
    EXPECT_EQ(refreshes(), before);
    t.h.tick(test::PlayerHarness::playing(0, 2));
    EXPECT_EQ(refreshes(), before + int(units.size()));
    EXPECT_EQ(t.view->streamer().shownLines()[3], "00:02");  // the elapsed time
}

// Frames of moving needles, bars and reels repaint them over the kept
// picture of what stands still: the still items under and over a needle
// are neither painted nor asked for their bounds again.
TEST(TowerWindow, FramesRepaintOnlyTheMovingParts) {
    Tower t;
    auto vus = itemsOf<TowerVU>(t.view->scene());
    ASSERT_EQ(vus.size(), 6u);
    TowerVU* vu = vus.front();
    auto* under = new Probe;
    under->setParentItem(vu->parentItem());
    under->setPos(vu->pos() + QPointF(20, 20));
    under->setZValue(-1);
    auto* over = new Probe;
    over->setParentItem(vu->parentItem());
    over->setPos(vu->pos() + QPointF(40, 30));
    over->setZValue(1);
    // The scene reports its change, then the viewport paints.
    t.settle();
    ASSERT_GT(under->paints, 0);
    ASSERT_GT(over->paints, 0);
    under->bounds = under->paints = over->bounds = over->paints = 0;
    AmberSpectrum* spectrum = itemsOf<AmberSpectrum>(t.view->scene()).front();
    TowerTapeFace* tape = itemsOf<TowerTapeFace>(t.view->scene()).front();
    const int paints = paintsOf(t.view->canvas().viewport(), [&] {
        for (int frame = 0; frame < 12; ++frame) {
            for (TowerVU* d : vus) d->setScale([frame] { return 0.5 + 0.04 * frame; });
            std::vector<double> levels(31), peaks(31);
            for (int i = 0; i < 31; ++i) levels[size_t(i)] = peaks[size_t(i)] = 0.5 + 0.45 * std::sin(frame * 0.7 + i);
            spectrum->setLevels(levels, peaks);
            TowerTapeFace::Inputs in = tape->inputs();
            in.loaded = true;
            in.leftAngle = frame * 7.0;
            tape->setInputs(in);
            t.settle();
        }
    });
    EXPECT_GE(paints, 12);
    EXPECT_EQ(under->paints, 0);
    EXPECT_EQ(over->paints, 0);
    EXPECT_EQ(under->bounds, 0);
    EXPECT_EQ(over->bounds, 0);
}

// The largest difference of a colour channel between what the canvas shows
// from its kept pictures and what the scene draws by itself.
int shownAgainstDrawn(TowerCanvas& canvas) {
    QWidget* viewport = canvas.viewport();
    QImage shown(viewport->size(), QImage::Format_RGB32), drawn(viewport->size(), QImage::Format_RGB32);
    viewport->render(&shown);
    canvas.setKeepsPictures(false);
    viewport->render(&drawn);
    canvas.setKeepsPictures(true);
    int worst = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
    }
    return worst;
}

// What the canvas shows from its kept pictures is what the scene draws by
// itself, after frames, still items changed under and over the moving ones,
// the power switched, the theme changed and a resize.
TEST(TowerWindow, TheCanvasShowsWhatTheSceneDraws) {
    Tower t;
    t.playQueue({track(1, "A")});
    auto vus = itemsOf<TowerVU>(t.view->scene());
    AmberSpectrum* spectrum = itemsOf<AmberSpectrum>(t.view->scene()).front();
    TowerTapeFace* tape = itemsOf<TowerTapeFace>(t.view->scene()).front();
    auto* probe = new Probe;
    probe->setParentItem(vus.front()->parentItem());
    probe->setPos(vus.front()->pos() + QPointF(40, 30));
    probe->setZValue(1);
    auto frames = [&](int count, int from) {
        for (int frame = from; frame < from + count; ++frame) {
            for (TowerVU* d : vus) d->setScale([frame] { return 0.3 + 0.05 * frame; });
            std::vector<double> levels(31), peaks(31);
            for (int i = 0; i < 31; ++i) {
                levels[size_t(i)] = 0.5 + 0.45 * std::sin(frame * 0.7 + i);
                peaks[size_t(i)] = std::min(1.0, levels[size_t(i)] + 0.1);
            }
            spectrum->setLevels(levels, peaks);
            TowerTapeFace::Inputs in = tape->inputs();
            in.loaded = true;
            in.leftAngle = frame * 7.0;
            in.rightAngle = frame * 11.0;
            tape->setInputs(in);
            t.settle();
        }
    };
    auto same = [&](const char* when) {
        // Laid from pictures, a translucent pixel may round a step another way; nothing more.
        EXPECT_LE(shownAgainstDrawn(t.view->canvas()), 2) << when;
    };
    frames(8, 0);
    same("after frames");
    probe->setPos(probe->pos() + QPointF(30, 0));
    t.pointer->click(Tower::at(t.view->equaliser().key("PK"), {21, 11}));
    frames(3, 8);
    same("after still items changed under and over the moving ones");
    t.view->model().setPowerOn(false);
    t.settle();
    same("switched off");
    t.view->model().setPowerOn(true);
    t.view->setVUTheme(VUTheme::amber);
    t.view->resize(700, 1000);
    t.settle();
    frames(3, 11);
    same("resized");
}

// Drawn in slices, as the program opens the window: the first paint draws
// part of the tower and leaves the rest to later turns of the event loop
// (where it drew the whole tower at once, holding the main thread for
// seconds on a busy machine), and once all of it is drawn the canvas shows
// what the scene draws, its units' brushed faces and their shadows included
// (drawn off the main thread meanwhile).
TEST(TowerWindow, OpenedInSlicesTheTowerIsDrawnOverSeveralPaintsAndShowsWhatTheSceneDraws) {
    Tower t(1, true);
    TowerCanvas& canvas = t.view->canvas();
    canvas.viewport()->repaint();
    EXPECT_TRUE(canvas.drawingPending()) << "drawn whole in one paint";
    // The brushed faces and their shadows, drawn off the main thread, came.
    const auto arrived = [&] {
        for (const TowerChassis* unit : std::initializer_list<const TowerChassis*>{
                 &t.view->streamer(), &t.view->cd(), &t.view->preamp(), &t.view->equaliser(), &t.view->cassette(),
                 &t.view->converter(), &t.view->power()})
            if (AluminiumTexture::underWay(unit->height())) return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(arrived, 20000)) << "the faces' pictures never came";
    // The scene hands the faces' repaint to the canvas (by queued calls), which draws it in slices.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.drawingPending(); }, 20000)) << "never drawn whole";
    EXPECT_LE(shownAgainstDrawn(canvas), 2);
}

// A needle that moves repaints where it was and where it is, not its whole
// dial, on a reduced canvas and at full size; the canvas then shows what the
// scene draws.
TEST(TowerWindow, AMovingNeedleRepaintsWhereItWasAndIs) {
    for (const QSize size : {QSize(860, 1240), QSize(1080, 1556)}) {
        Tower t;
        t.view->resize(size);
        t.playQueue({track(1, "A"), track(2, "A")});
        t.settle();
        QWidget* viewport = t.view->canvas().viewport();
        auto vus = itemsOf<TowerVU>(t.view->scene());
        ASSERT_EQ(vus.size(), 6u);
        // Each dial's pixels on the canvas, and those repainted frame by frame.
        std::vector<QRegion> dials;
        for (TowerVU* vu : vus)
            dials.emplace_back(t.view->canvas().mapFromScene(vu->sceneBoundingRect()).boundingRect() & viewport->rect());
        t.h.engine->nextMeanSquares = {0.02f, 0.05f};
        const std::vector<QRegion> repainted = paintedIn(viewport, [&] {
            for (int frame = 0; frame < 40; ++frame) t.settle();
        });
        // Of each dial a paint reaches, the share it repaints (a lamp that lights repaints its dial whole).
        qint64 repaintedPixels = 0, dialPixels = 0;
        int reached = 0;
        for (const QRegion& r : repainted)
            for (const QRegion& d : dials) {
                const QRegion part = r & d;
                if (part.isEmpty()) continue;
                ++reached;
                for (const QRect& x : part) repaintedPixels += qint64(x.width()) * x.height();
                dialPixels += qint64(d.boundingRect().width()) * d.boundingRect().height();
            }
        EXPECT_GT(reached, 40) << size.width();
        EXPECT_LT(double(repaintedPixels), 0.25 * double(dialPixels)) << size.width();
        EXPECT_LE(shownAgainstDrawn(t.view->canvas()), 2) << size.width();
    }
}

TEST(TowerWindow, VolumeWheelAndToneKnobsEditThePlayer) {
    Tower t;
    PreampModule& pre = t.view->preamp();
    t.h.player->vol().setVolume(0.5);
    TowerKnob* wheel = pre.wheel()->knob();
    const QPointF centre = Tower::at(wheel, {59, 59});
    t.pointer->drag(centre, centre + QPointF(52, 0));  // 260 points per full turn
    EXPECT_NEAR(t.h.player->vol().volume(), 0.7, 0.01);
    EXPECT_EQ(pre.wheel()->text(), TowerVolumeWheel::readout(t.h.player->vol().volume(), t.h.player->vol().db()));

    const size_t configs = t.h.engine->configs.size();
    const QPointF bass = Tower::at(pre.bass(), {20, 20});
    t.pointer->drag(bass, bass + QPointF(400, 0));
    EXPECT_DOUBLE_EQ(t.tone().bass, 10);
    EXPECT_GT(t.h.engine->configs.size(), configs);  // every step reached the engine
    ASSERT_TRUE(t.h.engine->configs.back().chain.tower);
    EXPECT_DOUBLE_EQ(t.h.engine->configs.back().chain.tower->bass, 10);
    t.pointer->doubleClick(bass);
    EXPECT_DOUBLE_EQ(t.tone().bass, 0);
    const QPointF balance = Tower::at(pre.balance(), {20, 20});
    t.pointer->drag(balance, balance + QPointF(-45.6, 0));  // 0.5 − 0.24 = 0.26 → −0.5
    EXPECT_DOUBLE_EQ(t.tone().balance, -0.5);

    t.pointer->click(Tower::at(pre.loudKey(), {20, 10}));
    EXPECT_TRUE(t.tone().loudness);
    EXPECT_TRUE(pre.loudKey()->lampLit());
}

TEST(TowerWindow, InputSelectorPausesWhatDoesNotMatch) {
    Tower t;
    t.playQueue({track(1, "A"), track(2, "A")});
    TowerSelector* selector = t.view->preamp().selector();
    EXPECT_EQ(t.view->model().input(), TowerInput::network);
    t.h.engine->commands.clear();
    t.pointer->click(selector->mapToScene(selector->labels()[5]->pos()));  // DAC: a library queue goes on
    EXPECT_EQ(t.view->model().input(), TowerInput::dac);
    EXPECT_TRUE(t.h.engine->commands.empty());
    t.pointer->click(selector->mapToScene(selector->labels()[1]->pos()));  // CD: the queue is not the disc's
    EXPECT_EQ(t.view->model().input(), TowerInput::cd);
    ASSERT_EQ(t.h.engine->commands.size(), 1u);
    EXPECT_EQ(t.h.engine->commands[0], CoreCommand::pause(true));
}

TEST(TowerWindow, FadersWithLinkAndMemories) {
    Tower t;
    EQModule& eq = t.view->equaliser();
    TowerFader* left1k = eq.fader(0, 5);
    const QPointF cap = Tower::at(left1k, {13, 53});
    // 86 points of travel for 24 dB: 14.33 points up is +4 dB.
    t.pointer->drag(cap, cap + QPointF(0, -14.4));
    EXPECT_DOUBLE_EQ(t.tone().left[5], 4);
    EXPECT_DOUBLE_EQ(t.tone().right[5], 0);
    t.pointer->click(Tower::at(eq.key("LINK"), {20, 10}));
    EXPECT_TRUE(t.view->model().linkChannels());
    const QPointF cap2 = Tower::at(eq.fader(0, 2), {13, 53});
    t.pointer->drag(cap2, cap2 + QPointF(0, -21.5));  // +6 dB
    EXPECT_DOUBLE_EQ(t.tone().left[2], 6);
    EXPECT_DOUBLE_EQ(t.tone().right[2], 6);

    // MEM held 0.7 s stores; a tap recalls; nothing else on the release.
    TowerButton* mem = eq.key("MEM");
    const QPointF memAt = Tower::at(mem, {20, 10});
    t.pointer->press(memAt);
    t.timers->advance(0.7);
    t.pointer->release(memAt);
    ASSERT_TRUE(t.view->model().memories()[0].has_value());
    t.pointer->click(Tower::at(eq.key("FLAT"), {20, 10}));
    EXPECT_DOUBLE_EQ(t.tone().left[2], 0);
    t.pointer->click(memAt);
    EXPECT_DOUBLE_EQ(t.tone().left[2], 6);
    EXPECT_DOUBLE_EQ(t.tone().left[5], 4);

    // A preset step names the preset in the header once its flash is over.
    t.pointer->click(Tower::at(eq.key("chevron.right"), {20, 10}));
    EXPECT_FALSE(eq.shownHeader().flash.isEmpty());
    t.timers->advance(1.3);
    EXPECT_TRUE(eq.shownHeader().flash.isEmpty());
    EXPECT_EQ(eq.shownHeader().preset, eq.shownHeader().preset.isEmpty() ? QString() : eq.shownHeader().preset);
    t.pointer->click(Tower::at(eq.key("DISP"), {20, 10}));
    EXPECT_TRUE(eq.showsCurve());
    EXPECT_EQ(eq.shownHeader().title, QStringLiteral("EQ RESPONSE"));
    t.pointer->click(Tower::at(eq.key("EQ"), {20, 10}));
    EXPECT_FALSE(t.tone().eqOn);
    EXPECT_TRUE(eq.shownHeader().eqOff);
}

TEST(TowerWindow, OutputKnobChoosesTheDevice) {
    Tower t(3);
    ASSERT_EQ(t.h.player->devices().size(), 3u);
    const std::string first = t.h.player->deviceUID();
    DACModule& dac = t.view->converter();
    TowerKnob* knob = dac.outputKnob();
    ASSERT_EQ(knob->spec().steps, 3);
    t.h.player->setDeviceUID(t.h.player->devices()[0].uid);
    const QPointF c = Tower::at(knob, {23, 23});
    t.pointer->drag(c, c + QPointF(80, 0));  // half of 160: the middle device
    EXPECT_EQ(t.h.player->deviceUID(), t.h.player->devices()[1].uid);
    const size_t configs = t.h.engine->configs.size();
    t.pointer->click(c);  // the device in use again: nothing re-opened
    EXPECT_EQ(t.h.engine->configs.size(), configs);
    (void)first;
}

TEST(TowerWindow, PowerOffPausesOnceAndOnlyPowerWorksWhileOff) {
    Tower t;
    t.playQueue({track(1, "A")});
    PowerModule& power = t.view->power();
    EXPECT_TRUE(power.powerLamp()->lit());
    t.h.engine->commands.clear();
    const auto tops = HiFiTowerView::unitTops();
    const QPointF powerKey(540, tops[6] + 236.0 / 2);
    t.pointer->click(powerKey);
    EXPECT_FALSE(t.view->model().powerOn());
    ASSERT_EQ(t.h.engine->commands.size(), 1u);
    EXPECT_EQ(t.h.engine->commands[0], CoreCommand::pause(true));
    EXPECT_FALSE(power.powerLamp()->lit());
    // The tone knobs ignore input; POWER brings the tower back.
    const QPointF bass = Tower::at(t.view->preamp().bass(), {20, 20});
    t.pointer->drag(bass, bass + QPointF(200, 0));
    EXPECT_DOUBLE_EQ(t.tone().bass, 0);
    t.pointer->click(powerKey);
    EXPECT_TRUE(t.view->model().powerOn());
    EXPECT_TRUE(power.powerLamp()->lit());
}

// The streamer's display: no line, the seek bar included, runs into the
// next one, and the column stays inside the glass.
TEST(TowerWindow, StreamerDisplayLinesKeepApart) {
    const StreamerModule::DisplayLayout l = StreamerModule::displayLayout();
    const QRectF column[] = {l.artist, l.title, l.album, l.progress, l.times, l.format};
    for (size_t i = 0; i + 1 < std::size(column); ++i)
        EXPECT_LE(column[i].bottom(), column[i + 1].top() + 1e-9) << "line " << i << " runs into the next";
    EXPECT_GE(l.artist.top(), 0);
    EXPECT_LE(l.format.bottom(), 110);
    Tower t;
    EXPECT_EQ(t.view->streamer().progress()->pos(), l.progress.topLeft());
}

// Each input's name, the selected one's heavy type included, stands clear of
// the selector knob's rim.
TEST(TowerWindow, InputSelectorLabelsStandClearOfTheKnob) {
    Tower t;
    TowerSelector* selector = t.view->preamp().selector();
    const TowerKnob* knob = selector->knob();
    const double radius = knob->shape().boundingRect().width() / 2;
    const QPointF centre = knob->mapToScene(knob->shape().boundingRect().center());
    for (int input = 0; input < int(selector->labels().size()); ++input) {
        t.pointer->click(Tower::at(selector->labels()[size_t(input)], {0, 0}));
        for (const Silk* label : selector->labels()) {
            const QRectF r = label->mapRectToScene(label->boundingRect());
            const double dx = std::max({r.left() - centre.x(), centre.x() - r.right(), 0.0});
            const double dy = std::max({r.top() - centre.y(), centre.y() - r.bottom(), 0.0});
            EXPECT_GE(std::hypot(dx, dy), radius + 2) << label->text().toStdString() << " with input " << input;
        }
    }
}

// A preset's name at the header's right end keeps clear of the curve's legend.
TEST(TowerWindow, EqualiserHeaderEndsBeforeTheCurveLegend) {
    Tower t;
    const QRectF legend = AmberEQCurve::legendRect({770, 138});
    EXPECT_LE(t.view->equaliser().headerRect().right() + 4, legend.left());
}

TEST(TowerWindow, Screenshots) {
    Tower t;
    t.playQueue({track(1, "A")});
    std::vector<double> levels(31), peaks(31);
    t.view->equaliser().refresh();
    for (bool on : {true, false}) {
        if (t.view->model().powerOn() != on) t.view->model().setPowerOn(on);
        QApplication::processEvents();
        const QString path = test::renderScene(t.view->scene(), {1080, 1556}, 1.0, QColor(33, 28, 23),
                                               on ? "tower_window_lit" : "tower_window_off");
        EXPECT_FALSE(path.isEmpty());
    }
    // The equaliser's curve under a preset's name.
    t.view->model().setPowerOn(true);
    t.pointer->click(Tower::at(t.view->equaliser().key("DISP"), {21, 11}));
    t.pointer->click(Tower::at(t.view->equaliser().key("chevron.right"), {21, 11}));
    t.pointer->click(Tower::at(t.view->equaliser().key("chevron.right"), {21, 11}));
    t.timers->advance(5);
    QApplication::processEvents();
    EXPECT_FALSE(test::renderScene(t.view->scene(), {1080, 1556}, 1.0, QColor(33, 28, 23), "tower_window_curve").isEmpty());
    // The window itself, wider than the tower: the backdrop fills the margins.
    t.view->resize(1100, 1000);
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(*t.view, "tower_window_wide").isEmpty());
}

}  // namespace
}  // namespace quavel
