#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Clock.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Kit/LevelTap.h"

namespace quavel {
namespace {

std::optional<double> noScreen() { return std::nullopt; }

TEST(FrameClockTest, RunsOnlyWhileHandlersAreRegistered) {
    ManualClock clock;
    FrameClock frames(clock, noScreen);
    EXPECT_FALSE(frames.running());
    const Uuid a = frames.add([](double, double) {});
    const Uuid b = frames.add([](double, double) {});
    EXPECT_TRUE(frames.running());
    frames.remove(a);
    EXPECT_TRUE(frames.running());
    frames.remove(Uuid::random());  // unknown: nothing changes
    EXPECT_TRUE(frames.running());
    EXPECT_EQ(frames.handlerCount(), 1u);
    frames.remove(b);
    EXPECT_FALSE(frames.running());
    EXPECT_EQ(frames.interval(), 0.0);
    frames.remove(Uuid::random());  // still stopped
    EXPECT_FALSE(frames.running());
}

TEST(FrameClockTest, TimeStepIsClampedAndStartsAtTheStart) {
    ManualClock clock(0, 100.0);
    FrameClock frames(clock, noScreen);
    std::vector<std::pair<double, double>> calls;
    frames.add([&](double dt, double now) { calls.emplace_back(dt, now); });
    // Adding a second handler while running neither restarts nor resets the step.
    clock.advance(0.5);
    frames.add([](double, double) {});
    struct Case {
        double now, dt;
    };
    const Case cases[] = {
        {100.016, 0.016},  // first step counts from the start
        {102.016, 0.1},    // a 2 s gap counts as 0.1 s
        {101.0, 0.0},      // a time earlier than the last gives 0
        {101.05, 0.05},
    };
    for (const Case& c : cases) frames.fire(c.now);
    ASSERT_EQ(calls.size(), std::size(cases));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_NEAR(calls[i].first, cases[i].dt, 1e-9) << i;
        EXPECT_EQ(calls[i].second, cases[i].now) << i;
    }
}

TEST(FrameClockTest, TimerFollowsTheScreenRateElseSixtyHertz) {
    ManualClock clock;
    FrameClock withoutScreen(clock, noScreen);
    withoutScreen.add([](double, double) {});
    EXPECT_FALSE(withoutScreen.followsScreen());
    EXPECT_NEAR(withoutScreen.interval(), 1.0 / 60, 0.001);

    FrameClock fast(clock, [] { return std::optional<double>(120.0); });
    fast.add([](double, double) {});
    EXPECT_TRUE(fast.followsScreen());
    EXPECT_NEAR(fast.interval(), 1.0 / 120, 0.001);
}

TEST(FrameClockTest, HandlerRemovedDuringAFrameStillRunsThatFrameOnly) {
    ManualClock clock;
    FrameClock frames(clock, noScreen);
    int second = 0;
    Uuid b;
    frames.add([&](double, double) { frames.remove(b); });
    b = frames.add([&](double, double) { ++second; });
    frames.fire(clock.monotonic() + 0.01);
    frames.fire(clock.monotonic() + 0.02);
    EXPECT_LE(second, 1);
    EXPECT_EQ(frames.handlerCount(), 1u);
}

// A window of two views whose own paints are counted: every paint of a window
// is one flush of its backing store to the screen.
class CountedWindow : public QWidget {
public:
    QWidget* moving = new QWidget(this);  // redrawn on every frame
    QWidget* status = new QWidget(this);  // redrawn by the 20 Hz status tick
    int paints = 0;

    explicit CountedWindow(int x) {
        setGeometry(x, 0, 200, 100);
        moving->setGeometry(0, 0, 100, 100);
        status->setGeometry(100, 0, 100, 100);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        QApplication::processEvents();
        paints = 0;
    }

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The clock's timer is slower than the test: only fire() makes frames.
std::optional<double> slowScreen() { return 0.1; }

// A player window with a moving view, and the main window beneath it, whose
// status views change between frames: each window flushes at most once a
// frame, the status repaints going out with the frame that follows them.
TEST(FrameClockTest, AWindowFlushesAtMostOncePerFrame) {
    ManualClock clock;
    FrameClock frames(clock, slowScreen);
    CountedWindow player(0), main(300);
    frames.add([&](double, double) { player.moving->update(); });
    constexpr int kFrames = 12;
    for (int i = 0; i < kFrames; ++i) {
        player.status->update();
        if (i % 3 == 0) main.status->update();  // the status tick is slower than the frames
        QApplication::processEvents();
        if (i % 3 == 0) main.status->update();  // asked twice between two frames
        QApplication::processEvents();
        clock.advance(1.0 / 60);
        frames.fire(clock.monotonic());
        QApplication::processEvents();
    }
    EXPECT_EQ(player.paints, kFrames);
    EXPECT_EQ(main.paints, kFrames / 3);
}

// At rest a repaint goes out at once; one held for a frame that never comes
// (the last moving view stopped) goes out when the clock stops, and a window
// closed while held is forgotten.
TEST(FrameClockTest, AtRestRepaintsGoOutAtOnce) {
    ManualClock clock;
    FrameClock frames(clock, slowScreen);
    CountedWindow window(0);
    window.status->update();
    QApplication::processEvents();
    EXPECT_EQ(window.paints, 1);

    const Uuid token = frames.add([](double, double) {});
    window.status->update();
    QApplication::processEvents();
    EXPECT_EQ(window.paints, 1);
    frames.remove(token);
    QApplication::processEvents();
    EXPECT_EQ(window.paints, 2);

    frames.add([](double, double) {});
    auto closed = std::make_unique<CountedWindow>(300);
    closed->status->update();
    window.status->update();
    QApplication::processEvents();
    closed.reset();
    frames.fire(clock.monotonic() + 0.02);
    EXPECT_EQ(window.paints, 3);
}

TEST(FrameTickerTest, StartStopAndDestructionManageOneHandler) {
    ManualClock clock(0, 50.0);
    FrameClock frames(clock, noScreen);
    auto ticker = std::make_unique<FrameTicker>(&frames);
    EXPECT_EQ(ticker->time(), 50.0);
    ticker->stop();  // without start: nothing
    EXPECT_FALSE(frames.running());
    ticker->start();
    ticker->start();
    EXPECT_EQ(frames.handlerCount(), 1u);
    frames.fire(50.5);
    EXPECT_EQ(ticker->time(), 50.5);
    ticker->stop();
    EXPECT_FALSE(frames.running());
    ticker->start();
    EXPECT_EQ(frames.handlerCount(), 1u);
    // A ticker that goes away takes its handler with it, and the clock stops.
    ticker.reset();
    EXPECT_EQ(frames.handlerCount(), 0u);
    EXPECT_FALSE(frames.running());
}

TEST(LevelTapTest, ReadsTheEngineAtMostOncePerSixMilliseconds) {
    LevelTap tap;
    int reads = 0;
    int askedChannels = 0;
    const LevelTap::Read engine = [&](int channels) {
        ++reads;
        askedChannels = channels;
        return std::vector<float>{float(reads) / 10, float(reads) / 20};
    };
    const auto first = tap.meanSquares(engine, 10.0);  // the first call always reads
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(askedChannels, 2);
    EXPECT_EQ(tap.meanSquares(engine, 10.003), first);
    EXPECT_EQ(tap.meanSquares(engine, 10.005), first);  // 5 ms after the read: still the same reading
    EXPECT_EQ(reads, 1);
    EXPECT_NE(tap.meanSquares(engine, 10.007), first);  // 7 ms
    EXPECT_EQ(reads, 2);
    tap.meanSquares(engine, 3.0);  // a frame of another clock, far behind
    EXPECT_EQ(reads, 3);
}

// The shared tap serves meters on frame clocks of their own (a window's
// tests run one on a manual clock): frames 1/60 s apart each read the engine
// afresh, however little real time passes between them.
TEST(LevelTapTest, TheSharedTapFollowsTheFramesItIsAskedFor) {
    int reads = 0;
    const LevelTap::Read engine = [&](int) {
        ++reads;
        return std::vector<float>{0.1f, 0.1f};
    };
    for (int i = 0; i < 10; ++i) LevelTap::shared().meanSquares(engine, 1000.0 + i / 60.0);
    EXPECT_EQ(reads, 10);
}

}  // namespace
}  // namespace quavel
