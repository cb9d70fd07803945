/*
 * Tests the launch card and the about card by driving a real SplashController over an effects
 * object that only records what it is asked for. A test presents a card, registers main windows
 * before or after it, then runs a recorded timer by its index to stand for time passing. Fade
 * opacities apply at once, but the closing callbacks wait, so a test can see the moment when the
 * controller has let go of a card whose widget still exists. The last tests look at SplashView
 * itself: its disc angle, its texts and whether it animates offscreen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include "UI/Shell/SplashController.h"
#include "UI/Shell/SplashEffects.h"
#include "UI/Shell/SplashView.h"
#include "Version.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Records timers and fades; the test decides when they run.
class FakeEffects : public SplashEffects {
public:
    struct Timer {
        double seconds;
        std::function<void()> fn;
    };
    struct FadeCall {
        std::vector<Fade> fades;
        double seconds;
        std::function<void()> done;
    };
    std::vector<Timer> timers;
    std::vector<FadeCall> fadeCalls;
    std::vector<QWidget*> activated;

    // Nothing is ever removed from this list, so a timer keeps its index for the whole test: the
    // first card presented owns timer 0, the second owns timer 1.
    void after(double seconds, std::function<void()> fn) override { timers.push_back({seconds, std::move(fn)}); }
    // Opacities jump to their targets; completion waits for completeFades().
    void fade(std::vector<Fade> fades, double seconds, std::function<void()> done) override {
        // The opacities must be applied before the list is moved into the record below, which
        // leaves `fades` with nothing to read.
        for (const Fade& f : fades)
            if (f.window) f.window->setWindowOpacity(f.opacity);
        fadeCalls.push_back({std::move(fades), seconds, std::move(done)});
    }
    void activate(QWidget* window) override { activated.push_back(window); }

    // Runs a copy of the callback: if it asked for another timer, the vector could grow and move
    // the stored function while it is running. The entry stays, so a timer that outlived its card
    // can still be fired.
    void runTimer(size_t i) {
        auto fn = timers.at(i).fn;
        fn();
    }
    // Takes the recorded calls out first, so a fade started from a `done` callback lands in the
    // fresh list and waits for the next call instead of changing the one being walked.
    void completeFades() {
        auto calls = std::move(fadeCalls);
        fadeCalls.clear();
        for (auto& c : calls)
            if (c.done) c.done();
        // deleteLater() only takes effect when its event is delivered, and no event loop runs
        // here. Delivering it by hand lets a QPointer to the closed card become null right away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

struct SplashFixture : ::testing::Test {
    FakeEffects effects;
    // Built from `effects`, so it must stay declared after it; members are destroyed in reverse
    // order, so the effects object also outlives the controller.
    SplashController controller{effects};
    std::vector<std::unique_ptr<QWidget>> windows;

    // The fixture keeps ownership and the returned pointer is good until the test ends: when the
    // vector grows it moves the unique_ptrs, not the widgets.
    QWidget* mainWindow() {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(200, 100);
        windows.back()->show();
        return windows.back().get();
    }
};

TEST_F(SplashFixture, LaunchCardHidesMainWindowsThenFadesThemIn) {
    // The second argument picks the launch behaviour: true hides registered main windows until the
    // card closes, false leaves them visible.
    controller.present(SplashController::duration, true);
    // A QPointer turns null when the widget is deleted, which separates "the controller no longer
    // shows it" from "the widget is gone" further down.
    QPointer<QWidget> panel = controller.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->size(), QSize(540, 680));
    ASSERT_EQ(effects.timers.size(), 1u);
    EXPECT_EQ(effects.timers[0].seconds, 5.0);
    EXPECT_EQ(effects.fadeCalls.back().seconds, 0.25);
    EXPECT_EQ(panel->windowOpacity(), 1.0);

    QWidget* main = mainWindow();
    controller.registerMain(main);
    controller.registerMain(main);  // once only
    EXPECT_EQ(controller.mainWindows().size(), 1u);
    EXPECT_EQ(main->windowOpacity(), 0.0);
    EXPECT_FALSE(controller.done());

    // Closing has two stages: panel() becomes null and the main window returns at once, while the
    // widget itself lives until the fade's callback has run.
    effects.runTimer(0);  // 5 s later
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_TRUE(controller.done());
    EXPECT_EQ(effects.fadeCalls.back().seconds, 0.35);
    EXPECT_EQ(main->windowOpacity(), 1.0);
    EXPECT_EQ(panel->windowOpacity(), 0.0);
    ASSERT_EQ(effects.activated.size(), 1u);
    EXPECT_EQ(effects.activated[0], main);
    EXPECT_TRUE(panel);  // closed only when the fade ends
    effects.completeFades();
    EXPECT_FALSE(panel);

    // Registered after the launch card: shown normally.
    QWidget* later = mainWindow();
    controller.registerMain(later);
    EXPECT_EQ(later->windowOpacity(), 1.0);
}

TEST_F(SplashFixture, ClickClosesOnceAndTheOldTimerDoesNothing) {
    // Here the window is registered before the card is presented, the reverse of the previous
    // test; both orders have to end with it visible.
    QWidget* main = mainWindow();
    controller.registerMain(main);
    controller.present(5.0, true);
    auto* view = qobject_cast<SplashView*>(controller.panel());
    ASSERT_NE(view, nullptr);
    // The middle of the 540 by 680 card.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(270, 340));
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_EQ(main->windowOpacity(), 1.0);
    EXPECT_EQ(effects.activated.size(), 1u);
    // Counted after the click's own fade, so any further fade from the two calls below would show
    // as a difference.
    const size_t fades = effects.fadeCalls.size();
    controller.finish();  // a second click while fading: nothing
    effects.runTimer(0);  // the closed card's timer: nothing
    EXPECT_EQ(effects.fadeCalls.size(), fades);
    EXPECT_EQ(effects.activated.size(), 1u);
}

TEST_F(SplashFixture, AboutCardLeavesMainWindowsAlone) {
    QWidget* main = mainWindow();
    controller.present(6.0, false);
    // done() speaks of the launch only, so it is already true while an about card is still on
    // screen.
    EXPECT_TRUE(controller.done());
    controller.registerMain(main);
    EXPECT_EQ(main->windowOpacity(), 1.0);
    ASSERT_EQ(effects.timers.size(), 1u);
    EXPECT_EQ(effects.timers[0].seconds, 6.0);
    effects.runTimer(0);
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_TRUE(effects.activated.empty());
}

TEST_F(SplashFixture, SecondAboutReplacesTheFirstAtOnce) {
    controller.present(6.0, false);
    QPointer<QWidget> first = controller.panel();
    controller.present(6.0, false);
    // Only pending deletions are delivered, not the fade callbacks, so a first card that waited
    // for a fade would still be alive below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);  // closed without a fade
    QPointer<QWidget> second = controller.panel();
    ASSERT_TRUE(second);
    effects.runTimer(0);  // the first card's timer
    EXPECT_EQ(controller.panel(), second.data());
    effects.runTimer(1);
    EXPECT_EQ(controller.panel(), nullptr);
}

// The about item pressed while the launch card shows: the main windows hidden
// at launch must come back, and stay, whatever happens to the about card.
TEST_F(SplashFixture, AboutDuringLaunchBringsTheMainWindowsBack) {
    QWidget* main = mainWindow();
    controller.present(5.0, true);
    controller.registerMain(main);
    EXPECT_EQ(main->windowOpacity(), 0.0);
    // Replacing the launch card ends the launch at once: the window is back before any timer has
    // run.
    controller.present(6.0, false);
    EXPECT_EQ(main->windowOpacity(), 1.0);
    EXPECT_TRUE(controller.done());
    effects.runTimer(0);  // the launch card's own timer: nothing
    ASSERT_NE(controller.panel(), nullptr);
    effects.runTimer(1);  // the about card closes
    effects.completeFades();
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_EQ(main->windowOpacity(), 1.0);
    EXPECT_TRUE(effects.activated.empty());
}

// At 200 degrees a second, 0.45 s gives 90, and 2.25 s gives 450, which is 90 after one full turn.
// With reduced motion 0.9 s would be half a turn but stays at 0. The wider tolerance is needed
// because doubles of this size are about 1.2e-7 s apart, some 2e-5 degrees.
TEST(SplashViewTest, DiscTurnsTwoHundredDegreesASecondUnlessMotionIsReduced) {
    const double ref = 978307200.0;
    EXPECT_NEAR(SplashView::discAngle(ref, false), 0, 1e-9);
    EXPECT_NEAR(SplashView::discAngle(ref + 0.45, false), 90, 1e-3);
    EXPECT_NEAR(SplashView::discAngle(ref + 2.25, false), 90, 1e-3);  // one turn every 1.8 s
    EXPECT_EQ(SplashView::discAngle(ref + 0.9, true), 0);
}

TEST(SplashViewTest, TextLinesAndVersion) {
    test::ScopedLanguage spanish("es");
    const QString version = QString::fromUtf8(kVersion), build = QString::number(kBuild);
    EXPECT_EQ(SplashController::version(), "Versión " + version + " (compilación " + build + ")");
    const QStringList lines = SplashView::lines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Quavel");
    EXPECT_EQ(lines[2], SplashController::version());
    // Takes over while the Spanish scope is still alive, so version() has to look up its text on
    // each call rather than keep the first one.
    test::ScopedLanguage english("en");
    EXPECT_EQ(SplashController::version(), "Version " + version + " (build " + build + ")");
}

TEST(SplashViewTest, NothingTurnsWithoutADisplay) {
    SplashView card;
    // Rules out reduced motion as the reason why the card stands still.
    card.setReduceMotion(false);
    card.show();
    QCoreApplication::processEvents();
    // The tests run on the offscreen platform: no frame would ever be seen.
    EXPECT_FALSE(card.animating());
    EXPECT_FALSE(card.grab().isNull());  // drawn when asked all the same
}

// Not a check: the card as the about item shows it, for review.
TEST_F(SplashFixture, AboutScreenshot) {
    test::ScopedLanguage english("en");
    controller.present(6.0, false);
    auto* view = qobject_cast<SplashView*>(controller.panel());
    ASSERT_NE(view, nullptr);
    // Holds the disc at angle 0, so the picture doesn't depend on when it is taken.
    view->setReduceMotion(true);
    EXPECT_FALSE(test::saveScreenshot(*view, "splash-about-en").isEmpty());
}

// Not a check: the card in both languages, for review.
TEST(SplashViewTest, Screenshots) {
    for (const char* lang : {"es", "en"}) {
        test::ScopedLanguage language(lang);
        SplashView card;
        card.setReduceMotion(true);
        card.setAttribute(Qt::WA_TranslucentBackground);
        EXPECT_FALSE(test::saveScreenshot(card, QString("splash-") + lang).isEmpty());
    }
}

}  // namespace
}  // namespace quavel
