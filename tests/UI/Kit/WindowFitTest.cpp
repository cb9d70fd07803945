// Windows open inside the screen's available area (laptop screens of
// 1366 × 768 and 1440 × 900; the test programs' screen is the first): sizes
// scaled with their proportions, design minimums lowered to fit, frames placed
// on the screen, saved frames brought back only onto a screen, and a window
// whose content grows kept inside.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>

#include "UI/Kit/WindowFit.h"

namespace quavel {
namespace {

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(WindowFit, ScaledKeepsProportionsAndInsideMovesThenCuts) {
    const QSize room(1366, 736);
    const std::pair<QSize, QSize> sizes[] = {
        {{640, 420}, {640, 420}},     // fits: unchanged
        {{1380, 860}, {1181, 736}},   // too tall
        {{860, 1240}, {510, 736}},    // far too tall
        {{2732, 700}, {1366, 350}},   // too wide
        {{0, 0}, {0, 0}},
    };
    for (const auto& [wanted, fitted] : sizes) EXPECT_EQ(WindowFit::scaled(wanted, room), fitted) << wanted.width();

    const QRect area(0, 32, 1366, 736);
    const std::pair<QRect, QRect> frames[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},
        {{1200, 600, 400, 300}, {966, 468, 400, 300}},
        {{-50, 0, 400, 300}, {0, 32, 400, 300}},
        {{300, 500, 1500, 900}, {0, 32, 1366, 736}},
    };
    for (const auto& [frame, placed] : frames) EXPECT_EQ(WindowFit::inside(frame, area), placed) << frame.x();
}

// The windows' designed sizes and least sizes on laptops' screens, with a
// panel along the top or the bottom, under a usual title bar and border.
TEST(WindowFit, DesignedSizesOpenInsideLaptopScreens) {
    const QMargins frame(2, 32, 2, 4);
    const QRect small(0, 27, 1366, 741), large(0, 0, 1440, 860);
    struct Case {
        const char* window;
        QSize wanted, minimum;
        QRect area;
        QSize content;  // what the window gets
    };
    const Case cases[] = {
        {"main", {1380, 860}, {1060, 660}, small, {1131, 705}},
        {"main", {1380, 860}, {1060, 660}, large, {1322, 824}},
        // Its least height cut to the room (by the fitting of its content's minimums).
        {"player-full", {1500, 940}, {1240, 705}, small, {1240, 705}},
        {"player-full", {1500, 940}, {1240, 800}, large, {1315, 824}},
        {"tower", {860, 1240}, {}, small, {489, 705}},
        {"tower", {860, 1240}, {}, large, {571, 824}},
        {"manual", {1100, 780}, {960, 620}, small, {994, 705}},
        {"manual", {1100, 780}, {960, 620}, large, {1100, 780}},
        {"settings", {640, 420}, {640, 420}, small, {640, 420}},
        {"player-mini", {1120, 356}, {1120, 356}, small, {1120, 356}},
    };
    for (const Case& c : cases) {
        const std::string at = std::string(c.window) + " on " + std::to_string(c.area.width());
        const QRect framed = WindowFit::placed(c.wanted, c.minimum, c.area, frame, c.area.center());
        EXPECT_EQ(framed.size().shrunkBy(frame), c.content) << at;
        EXPECT_TRUE(c.area.contains(framed)) << at;
        EXPECT_LE((framed.center() - c.area.center()).manhattanLength(), 2) << at;
    }
    // Centred over a parent near the screen's edge, a window still lies inside.
    const QRect nearEdge = WindowFit::placed({640, 420}, {640, 420}, small, frame, {1300, 740});
    EXPECT_EQ(nearEdge, QRect(1366 - 644, 27 + 741 - 456, 644, 456));
}

TEST(WindowFit, ASavedFrameComesBackOnlyOntoAScreen) {
    const QMargins frame(2, 32, 2, 4);
    const QList<QRect> one{{0, 27, 1366, 741}};
    const QList<QRect> two{{0, 27, 1366, 741}, {1366, 0, 1440, 900}};
    struct Case {
        QRect saved;
        QList<QRect> areas;
        std::optional<QRect> framed;
    };
    const Case cases[] = {
        {{200, 150, 440, 280}, one, QRect(198, 118, 444, 316)},
        {{1200, 700, 440, 280}, one, QRect(922, 452, 444, 316)},    // partly off: moved on
        {{1600, 200, 440, 280}, one, std::nullopt},                  // its screen is gone
        {{1600, 200, 440, 280}, two, QRect(1598, 168, 444, 316)},    // its screen is there
        {{100, 100, 1500, 940}, one, QRect(98, 27, 1142, 741)},       // larger than the screen: scaled
        {{0, 0, 0, 0}, one, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowFit::restored(c.saved, c.areas, frame), c.framed) << c.saved.x();
}

TEST(WindowFit, AWindowTooLargeForTheScreenOpensInsideWithItsMinimumLowered) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    WindowFit::setMinimum(content, {1240, 800});
    layout->addWidget(content);
    WindowFit::open(window.get(), {1500, 940});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(available().contains(window->frameGeometry())) << window->frameGeometry().height();
    EXPECT_EQ(content->minimumWidth(), 1240);  // the width has room
    EXPECT_LT(content->minimumHeight(), 800);
    EXPECT_GE(window->width(), 1240);
    EXPECT_EQ(window->frameGeometry().center().x(), available().center().x());
}

TEST(WindowFit, AWindowThatFitsKeepsItsSizeAndIsCentred) {
    QWidget window;
    WindowFit::open(&window, {640, 420});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(640, 420));
    EXPECT_LE((window.frameGeometry().center() - available().center()).manhattanLength(), 2);
}

TEST(WindowFit, AShownWindowThatItsContentMakesTallerStaysOnTheScreen) {
    QWidget window;
    window.setFixedSize(640, 420);
    WindowFit::open(&window, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(window.x(), available().bottom() - 440);
    window.setFixedSize(640, 600);
    EXPECT_TRUE(available().contains(window.frameGeometry())) << window.frameGeometry().bottom();
}


// Once it is placed, the user stretches the window through the window manager,
// here past the screen's right edge as onto a second monitor, and moves it
// partly off the screen: it stays as they made it. A larger size the program
// gives it afterwards still brings it back inside.
TEST(WindowFit, AWindowTheUserStretchesOrMovesIsNotPulledBack) {
    QWidget window;
    WindowFit::open(&window, {640, 420});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 3000))
        << "no frame";
    const QRect placed = window.geometry();
    ASSERT_TRUE(available().contains(window.frameGeometry()));

    // The window system tells the window its new geometry, as after the user's drag.
    const auto userMakes = [&](QRect geometry) {
        window.windowHandle()->setGeometry(geometry);
        QTest::qWait(50);
        return window.geometry();
    };
    const QRect stretched(placed.topLeft(), QSize(available().right() + 300 - placed.left(), placed.height()));
    EXPECT_EQ(userMakes(stretched), stretched);
    const QRect moved(QPoint(available().right() - 200, placed.top()), placed.size());
    EXPECT_EQ(userMakes(moved), moved);

    window.resize(placed.width() + 40, placed.height());
    EXPECT_TRUE(available().contains(window.frameGeometry())) << window.frameGeometry().right();
}

}  // namespace
}  // namespace quavel
