// A window that another covers whole, on a real display: Qt would paint and
// flush it on every change all the same; it paints nothing while covered, its
// moving views are off screen, and it is painted whole once it shows again. A
// view lying whole under another of the program's windows is off screen too,
// and paints nothing of what it is asked to show until it shows again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

// A view that shows a number: what it was last asked to show, and what it painted last.
class Numbered : public Counted {
public:
    using Counted::Counted;
    int number = 0, painted = -1;
    void showNumber(int n) {
        number = n;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { painted = number; }
};

// The main window's meters and seek bar behind the tower: asked to show each
// new value, they paint nothing while the tower lies over them whole, though
// the rest of their window shows and paints; once the tower moves off, the
// report that the window shows there again is answered with what they show
// now, not with the picture they had when the tower came.
TEST(WindowCover, AViewUnderAnotherOfTheProgramsWindowsPaintsNothingAndShowsItsNewestValueOnceUncovered) {
    if (!test::onADisplay()) return;
    Counted back;
    back.setGeometry(100, 100, 500, 300);
    auto* under = new Numbered(&back);
    under->setGeometry(20, 20, 200, 100);
    auto* beside = new Numbered(&back);
    beside->setGeometry(300, 150, 150, 100);
    const OnScreen onScreen(under);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    ASSERT_TRUE(QTest::qWaitFor([&] { return under->painted == 0 && beside->painted == 0; }));

    QWidget front;
    front.setGeometry(110, 110, 300, 200);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onScreen.value(); }));
    // Sixty new values, a frame's worth of events between each.
    under->paints = beside->paints = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        under->showNumber(frame);
        beside->showNumber(frame);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(under->paints, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beside->painted == 60; }));

    // What `under` painted by the time its window's exposure report was answered.
    struct Answered : QObject {
        Numbered* view;
        int painted = -1;
        bool eventFilter(QObject* window, QEvent* event) override {
            if (event->type() != QEvent::Expose || painted >= 0 || !static_cast<QWindow*>(window)->isExposed())
                return false;
            window->removeEventFilter(this);
            QCoreApplication::sendEvent(window, event);
            painted = view->painted;
            return true;
        }
    } answered;
    answered.view = under;
    back.windowHandle()->installEventFilter(&answered);
    front.move(700, 110);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.painted >= 0; }));
    EXPECT_EQ(answered.painted, 60);
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen.value() && under->painted == 60; }));
}

}  // namespace
}  // namespace quavel
