// A window that another covers whole, on a real display: Qt would paint and
// flush it on every change all the same; it paints nothing while covered, its
// moving views are off screen, and it is painted whole once it shows again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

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
    QTRY_VERIFY(view->paints > 0);
    view->paints = 0;
    view->update();
    QTRY_COMPARE(view->paints, 1);

    QWidget front;
    front.setGeometry(0, 0, 800, 600);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    QTRY_VERIFY(cover.covered(&back));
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
    QTRY_VERIFY(!cover.covered(&back));
    EXPECT_TRUE(onScreen.value());
    QTRY_VERIFY(view->paints > 0 && back.paints > 0);
}

}  // namespace
}  // namespace quavel
