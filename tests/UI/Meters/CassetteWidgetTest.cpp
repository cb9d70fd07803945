// The desktop cassette widget: its window's settings and levels, the grip
// and preset sizes, dimming, the menu, the label texts and the face's
// geometry, that it animates only while shown, and screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <optional>

#include "MeterFixture.h"
#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "UI/Meters/CassetteFace.h"
#include "UI/Meters/CassetteWidgetController.h"
#include "UI/Meters/CassetteWidgetView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Exercises the desktop cassette from its stored settings to the painted face. The fixture
// supplies a player, settings and a frame source, and tests make a controller on top of them; a
// panel exists only after a player is attached and show is called, in that order. Tests then act
// through the controller, the menu or mouse events and read the result from the panel, the
// settings or the number of frame handlers. The fixture's flag for being in front is read through
// a callback, so changing it reaches controllers already made.
class CassetteWidgetTest : public ::testing::Test {
protected:
    CassetteWidgetController make() {
        return CassetteWidgetController(f.harness.settings.get(), f.frames.get(), [this] { return front; });
    }
    test::MeterFixture f;
    bool front = true;
};

TEST_F(CassetteWidgetTest, StoredWidth) {
    struct Case {
        std::optional<Json> stored;
        double width;
    };
    // Absent or non-numeric values fall back to 440, and 100 is raised to the least width of 260.
    // A stored 2000 is returned as it is; the limit of 1600 seen in the grip test does not apply
    // to this read.
    const Case cases[] = {{std::nullopt, 440}, {Json(100.0), 260}, {Json(2000.0), 2000}, {Json("wide"), 440},
                          {Json(620.0), 620}};
    // One controller serves all cases, so the width has to be read from the settings on each call
    // and not once at construction.
    auto c = make();
    for (const Case& k : cases) {
        if (k.stored) f.harness.settings->set("cassetteWidget.width", *k.stored);
        else f.harness.settings->remove("cassetteWidget.width");
        EXPECT_EQ(c.storedWidth(), k.width) << (k.stored ? k.stored->dump() : "absent");
    }
}

TEST_F(CassetteWidgetTest, ShowsOnlyWithAPlayerAndKeepsItsWindow) {
    Settings& s = *f.harness.settings;
    auto c = make();
    c.show();
    // Without a player, show creates nothing and leaves the setting unwritten, so a failed attempt
    // does not count as the user's choice.
    EXPECT_EQ(c.panel(), nullptr);
    EXPECT_FALSE(s.boolean("cassetteWidget.shown").has_value());

    c.attach(f.player());  // not shown at the last quit: stays off
    EXPECT_EQ(c.panel(), nullptr);
    c.show();
    QWidget* panel = c.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(440, 280));
    EXPECT_EQ(s.boolean("cassetteWidget.shown"), true);
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowStaysOnBottomHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    c.setOnTop(true);
    // In Qt, changing a window's flags hides it, so the checks after this make sure that the panel
    // is shown again at its old size.
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(440, 280));

    c.toggle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(s.boolean("cassetteWidget.shown"), false);
    c.toggle();
    // Hiding keeps the window: toggling back must give the same widget, not a new one.
    EXPECT_EQ(c.panel(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(CassetteWidgetTest, ALastFrameComesBackOnlyOntoTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The default place, 40 pixels in from the right and top edges. QRect::right() is the last
    // pixel inside, hence the + 1 before the width is taken off.
    const QRect topRight(screen.right() + 1 - 440 - 40, screen.top() + 40, 440, 280);
    struct Case {
        Json saved;
        QRect frame;
    };
    // A good frame is kept. One reaching over the edges is pushed back flush with them: on an
    // available area of 1280 by 800 from the origin, the second would land at 840, 520. One wholly
    // off the screen or too narrow is dropped for the default place.
    const Case cases[] = {
        {Json::array({300, 200, 440, 280}), {300, 200, 440, 280}},
        {Json::array({1200, 650, 440, 280}), {screen.right() + 1 - 440, screen.bottom() + 1 - 280, 440, 280}},
        {Json::array({4000, 200, 440, 280}), topRight},  // on a screen that is gone
        {Json::array({300, 200, 100, 64}), topRight},    // narrower than the widget can be
    };
    for (const Case& k : cases) {
        f.harness.settings->set("QuavelCassetteWidget", k.saved);
        // A new controller for each case, so that its panel is created from the frame just saved;
        // an existing panel would keep its place.
        auto c = make();
        c.attach(f.player());
        c.show();
        ASSERT_NE(c.panel(), nullptr);
        EXPECT_EQ(c.panel()->geometry(), k.frame) << k.saved.dump();
    }
}

TEST_F(CassetteWidgetTest, PresetsAndGripKeepTheTopLeftCorner) {
    auto c = make();
    c.attach(f.player());
    c.show();
    QWidget* panel = c.panel();
    panel->move(100, 80);
    c.applyWidth(620);
    // The height follows from the width, and the corner at 100, 80 stays where the panel was moved
    // to.
    EXPECT_EQ(panel->geometry(), QRect(100, 80, 620, 394));
    EXPECT_EQ(f.harness.settings->number("cassetteWidget.width"), 620.0);

    struct Case {
        QPoint delta;
        int width;
    };
    const QRect start(100, 80, 440, 280);
    // Both directions propose a width and the larger wins, within 260 and 1600. For {-30, 10} the
    // sideways pull gives 410 and the height of 290 gives about 456, so 456 it is; for {50, 63} it
    // is 539 over 490.
    const Case cases[] = {{{50, 0}, 490},       {{0, 63}, 539},     {{50, 63}, 539},  {{-400, -300}, 260},
                          {{2000, 0}, 1600},    {{-30, 10}, 456}};
    for (const Case& k : cases) {
        const QRect r = CassetteWidgetController::gripResize(start, k.delta);
        EXPECT_EQ(r.topLeft(), start.topLeft());
        EXPECT_EQ(r.width(), k.width) << k.delta.x() << "," << k.delta.y();
        EXPECT_EQ(r.height(), int(std::lround(k.width * CassetteFace::kHeightPerWidth)));
    }

    // A drag on the grip resizes the window; a release stores the width.
    auto* view = c.view();
    // Five pixels in from the bottom right corner, which falls within the grip.
    const QPoint grip(view->width() - 5, view->height() - 5);
    // The drag is kept in global coordinates, because the view changes size under the pointer;
    // send works out the local position afresh for each event.
    const QPoint global = view->mapToGlobal(grip);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, view->mapFromGlobal(at), at, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton);
    EXPECT_TRUE(view->resizing());
    send(QEvent::MouseMove, global + QPoint(-100, -100), Qt::LeftButton);
    // The button list is empty on release, as Qt reports the buttons still held after the event.
    send(QEvent::MouseButtonRelease, global + QPoint(-100, -100), Qt::NoButton);
    // The drag starts from the 620 set above: 620 - 100 = 520, which is more than the width the
    // reduced height would give.
    EXPECT_EQ(panel->width(), 520);
    EXPECT_EQ(f.harness.settings->number("cassetteWidget.width"), 520.0);
}

TEST_F(CassetteWidgetTest, DimsOnlyWhileAnotherApplicationIsInFront) {
    auto c = make();
    c.attach(f.player());
    c.show();
    struct Case {
        bool front, hovering, onTop;
        std::optional<Json> dim;
        bool dimmed;
    };
    // Dimming needs another application in front, no pointer over the widget, no staying on top,
    // and the setting not turned off. The string "no" is not a boolean, so it counts as unset and
    // the default, on, applies.
    const Case cases[] = {
        {true, false, false, std::nullopt, false},  {false, false, false, std::nullopt, true},
        {false, true, false, std::nullopt, false},  {false, false, true, std::nullopt, false},
        {false, false, false, Json(false), false},  {false, false, false, Json("no"), true},
    };
    for (const Case& k : cases) {
        front = k.front;
        f.harness.settings->set("cassetteWidget.onTop", k.onTop);
        if (k.dim) f.harness.settings->set("cassetteWidget.dim", *k.dim);
        else f.harness.settings->remove("cassetteWidget.dim");
        // Called after the settings and the flag are in place, so the state checked next belongs
        // to this case as a whole.
        c.setHovering(k.hovering);
        EXPECT_EQ(c.dimmed(), k.dimmed) << k.front << k.hovering << k.onTop;
    }
    // Dimmed, the colours fade out over 0.35 s of frames.
    f.harness.settings->set("cassetteWidget.onTop", false);
    front = false;
    c.setHovering(false);
    // Checked first, so that a wrong saturation below can only come from the fade itself.
    ASSERT_TRUE(c.dimmed());
    f.run(30);
    EXPECT_EQ(c.view()->saturation(), CassetteWidgetView::kDimmedSaturation);
}

TEST_F(CassetteWidgetTest, MenuAndLabel) {
    test::ScopedLanguage spanish("es");
    auto c = make();
    QMenu menu;
    // The controller has no player attached yet; the menu takes the player as an argument of its
    // own.
    CassetteWidgetView::fillMenu(menu, c, &f.player());
    QStringList texts;
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(texts, (QStringList{"Reproducir", "Siguiente", "Anterior", "—", "Tamaño", "Siempre delante",
                                  "Atenuar mientras uso otras apps", "—", "Abrir Quavel", "Quitar del escritorio"}));
    // Separators count among the actions, so index 5 is "Siempre delante" and 6 is "Atenuar
    // mientras uso otras apps". With nothing stored the first is off and the second on.
    EXPECT_FALSE(menu.actions()[5]->isChecked());
    EXPECT_TRUE(menu.actions()[6]->isChecked());
    menu.actions()[5]->trigger();
    EXPECT_TRUE(c.onTop());
    c.attach(f.player());
    c.show();
    // Removing the widget from the desktop also stores that it is off, so it does not come back by
    // itself.
    menu.actions().back()->trigger();
    EXPECT_FALSE(c.visible());
    EXPECT_EQ(f.harness.settings->boolean("cassetteWidget.shown"), false);

    CassetteFace::Face face;
    // With no player the label gets its idle texts, and the album stays empty.
    CassetteWidgetView::labelTexts(nullptr, face);
    EXPECT_EQ(face.artist, "QUAVEL");
    EXPECT_EQ(face.title, "Pon algo a sonar");
    EXPECT_TRUE(face.album.isEmpty());
}

TEST_F(CassetteWidgetTest, FaceGeometryAndTextFitting) {
    EXPECT_DOUBLE_EQ(CassetteFace::packRadius(0), 62);
    EXPECT_DOUBLE_EQ(CassetteFace::packRadius(1), 158);
    // The radius grows so that the area of the pack is linear: the root of (62² + 158²) / 2 =
    // 14404 is 120.0167, where halfway between the radii would be 110.
    EXPECT_NEAR(CassetteFace::packRadius(0.5), 120.0167, 1e-3);
    const QString longName = QString("Orchestre Philharmonique de Radio France et Choeur").toUpper();
    const double fitted = CassetteFace::fittedSize(longName, CassetteFace::artistFont(30), 30, 300);
    EXPECT_LT(fitted, 30);
    EXPECT_GT(fitted, 7);
    // Text that already fits keeps the size it started with; the fitting only shrinks.
    EXPECT_EQ(CassetteFace::fittedSize("A", CassetteFace::artistFont(30), 30, 300), 30);
    EXPECT_EQ(CassetteFace::fittedSize(longName, CassetteFace::albumFont(8), 8, 10), 8);  // never below its start
}

TEST_F(CassetteWidgetTest, StopsWhileMinimised) {
    auto c = make();
    c.attach(f.player());
    c.show();
    ASSERT_EQ(f.frames->handlerCount(), 1u);
    c.panel()->showMinimized();
    // The change of window state reaches the view as an event, so the loop has to run before the
    // handler count is read.
    QApplication::processEvents();
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    c.panel()->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(f.frames->handlerCount(), 1u);
}

TEST_F(CassetteWidgetTest, AnimatesOnlyWhileShownAndScreenshots) {
    auto c = make();
    c.attach(f.player());
    c.show();
    EXPECT_EQ(f.frames->handlerCount(), 1u);
    f.play(-6);
    f.run(60);
    // The angle starts at 0 and goes down as the tape plays, so a negative value shows that the
    // frames moved the reels.
    EXPECT_LT(c.view()->face().rightAngle, 0);
    c.hide();
    // Hiding gives up the frame handler, so a hidden widget costs no drawing.
    EXPECT_EQ(f.frames->handlerCount(), 0u);

    const QString dir = QStringLiteral(QUAVEL_BINARY_DIR "/screenshots");
    // QImage::save does not create directories, so the path has to exist first.
    QDir().mkpath(dir);
    for (bool dark : {true, false}) {
        // One picture holds three faces: a usual one at the default size, the idle one at a
        // smaller size, and a large one with a title too long for its strip.
        QImage image(QSize(1120, 720), QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(24, 26, 30) : QColor(226, 230, 236));
        QPainter p(&image);
        CassetteFace::Face face{"Bill Evans Trio", "Gloria's Step (take 2)", "Sunday at the Village Vanguard · 1961",
                                -420, -760, 0.62};
        CassetteFace::paint(p, QRectF(20, 20, 440, 280), face);
        CassetteFace::Face idle;
        CassetteWidgetView::labelTexts(nullptr, idle);
        CassetteFace::paint(p, QRectF(20, 330, 320, 204), idle);
        CassetteFace::Face longer{"Orchestre Philharmonique de Radio France", "A very long title written by hand "
                                  "that cannot fit the strip", "", 30, 60, 0.05};
        CassetteFace::paint(p, QRectF(480, 20, 620, 394), longer);
        // The painter has to let go of the image before it is saved.
        p.end();
        EXPECT_TRUE(image.save(dir + (dark ? "/meters_cassette_widget_dark.png" : "/meters_cassette_widget_light.png")));
    }
    // The window itself, dimmed.
    front = false;
    // The widget was hidden above, so it is shown again, and the frames after it let the fade run
    // before the picture is taken.
    c.show();
    f.run(30);
    EXPECT_FALSE(test::saveScreenshot(*c.panel(), "meters_cassette_widget_dimmed").isEmpty());
}

}  // namespace
}  // namespace quavel
