// A window that another covers whole, on a real display: Qt would paint and
// flush it on every change all the same; it paints nothing while covered, its
// moving views are off screen, and it is painted whole once it shows again. A
// view lying whole under another of the program's windows is off screen too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <optional>

#include "Platform/Clock.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Kit/WindowCover.h"
#include "UI/Meters/OnScreen.h"
#include "support/OnADisplay.h"

namespace quavel {
namespace {

class Counted : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QWidget::event(e);
    }
};

TEST(WindowCover, ACoveredWindowPaintsNothingUntilItShowsAgain) {
    if (!test::onADisplay()) return;
    WindowCover& cover = WindowCover::shared();
    Counted back;
    back.setGeometry(100, 100, 400, 300);
    auto* view = new Counted(&back);
    view->setGeometry(10, 10, 200, 100);
    const OnScreen onScreen(view);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    EXPECT_TRUE(onScreen.value());
    // Uncovered, each change is painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->paints > 0; }));
    view->paints = 0;
    view->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->paints == 1; }));

    QWidget front;
    front.setGeometry(0, 0, 800, 600);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.covered(&back); }));
    EXPECT_FALSE(onScreen.value());
    // Sixty changes, a frame's worth of events between each: no paint.
    view->paints = back.paints = 0;
    for (int frame = 0; frame < 60; ++frame) {
        view->update();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->paints, 0);
    EXPECT_EQ(back.paints, 0);

    // Shown again: painted whole, the window's own background too.
    front.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover.covered(&back); }));
    EXPECT_TRUE(onScreen.value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->paints > 0 && back.paints > 0; }));
}

// A moving view on the frame clock while it is on screen, as the meters and decks have it.
class Moving : public Counted {
public:
    Moving(FrameClock& frames, QWidget* parent) : Counted(parent), ticker(new FrameTicker(&frames, this)) {
        connect(ticker, &FrameTicker::timeChanged, this, [this] {
            ++frames_;
            update();
        });
        connect(new OnScreen(this), &OnScreen::changed, this, [this](bool on) { on ? ticker->start() : ticker->stop(); });
    }
    FrameTicker* ticker;
    int frames_ = 0;
};

// The full player's deck under the tower: the window shows around the tower,
// but nothing of the deck does.
TEST(WindowCover, AViewUnderAnotherOfTheProgramsWindowsLeavesTheFrameClockWhileTheRestOfItsWindowShows) {
    if (!test::onADisplay()) return;
    WindowCover& cover = WindowCover::shared();
    ManualClock clock;
    FrameClock frames(clock, [] { return std::optional<double>(); });
    Counted back;
    back.setGeometry(100, 100, 500, 300);
    auto* under = new Moving(frames, &back);
    under->setGeometry(20, 20, 200, 100);
    auto* beside = new Moving(frames, &back);
    beside->setGeometry(300, 150, 150, 100);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    ASSERT_TRUE(QTest::qWaitFor([&] { return under->ticker->started() && beside->ticker->started(); }));

    // Another window of the program over `under` whole, and over part of `beside`.
    QWidget front;
    front.setGeometry(110, 110, 300, 200);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !under->ticker->started(); }));
    EXPECT_FALSE(cover.covered(&back));
    EXPECT_TRUE(beside->ticker->started());
    under->frames_ = beside->frames_ = 0;
    for (int frame = 1; frame <= 30; ++frame) frames.fire(frame / 60.0);
    EXPECT_EQ(under->frames_, 0);
    EXPECT_EQ(beside->frames_, 30);
    EXPECT_EQ(frames.handlerCount(), 1u);

    // Moved off it: `under` moves again.
    front.move(700, 110);
    ASSERT_TRUE(QTest::qWaitFor([&] { return under->ticker->started(); }));
    front.move(110, 110);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !under->ticker->started(); }));
    // Gone: the same.
    front.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return under->ticker->started(); }));
}

}  // namespace
}  // namespace quavel
