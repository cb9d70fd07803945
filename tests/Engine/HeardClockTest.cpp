#include <gtest/gtest.h>

#include "Engine/HeardClock.h"

using namespace quavel;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr unsigned kRate = 1000;  // device and stream frames a second, for easy figures

HeardClock::Meter meter(float value) {
    HeardClock::Meter m{};
    m.fill(value);
    return m;
}

// A device that plays at kRate from a clock, fed periods of 100 frames.
struct Device {
    HeardClock clock;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    uint64_t written = 0;
    Device() {
        clock.setRates(kRate, kRate, 100);
        clock.reset(0, true);
    }
    // Written long before it is told of, as a device kept full is.
    void write(uint64_t frames, float peak = 0, float meanSquare = -1) {
        written += frames;
        clock.noteWritten(written, int64_t(written), meter(peak), meter(meanSquare), now - std::chrono::seconds(10));
    }
    // Written now.
    void writeNow(uint64_t frames) {
        written += frames;
        clock.noteWritten(written, int64_t(written), meter(0), meter(-1), now);
    }
    // The device tells that it played `played` of what was written.
    void tell(uint64_t played, bool advancing = true) { clock.look(written, long(written - played), -1, advancing, now); }
    // A sound server tells its `delay` and holds `queued` frames.
    void tellHolding(long delay, long queued) { clock.look(written, delay, queued, true, now); }
    int64_t heard() const { return clock.heardFrame(int64_t(written), now); }
};

}  // namespace

TEST(HeardClock, AnUnclockedOutputIsHeardAsRendered) {
    HeardClock clock;
    clock.setRates(kRate, kRate, 100);
    clock.reset(500, false);
    EXPECT_EQ(clock.heardFrame(1234), 1234);
}

TEST(HeardClock, TheDevicesDelayIsTakenOffAndTheClockRunsBetweenLooks) {
    Device d;
    d.write(100);
    d.write(100);
    d.tell(50);
    EXPECT_EQ(d.heard(), 50);
    // Between two looks the position runs on the device's clock, never past what was written.
    d.now += milliseconds(100);
    EXPECT_EQ(d.heard(), 150);
    d.now += milliseconds(500);
    EXPECT_EQ(d.heard(), 200);
    // A device that stands (held) is heard where it stood.
    d.tell(120, false);
    d.now += milliseconds(500);
    EXPECT_EQ(d.heard(), 120);
}

// A sound server's sink that had rendered silence far ahead before the stream
// joined it plays that out first: its delay is longer than all that was
// written, and nothing is heard, nor the position moved, until it has.
TEST(HeardClock, ADelayLongerThanAllThatWasWrittenIsSilenceFirst) {
    Device d;
    d.writeNow(300);
    d.tellHolding(1500, 300);  // 1.2 s of silence, then the 0.3 s written
    EXPECT_EQ(d.heard(), 0);
    d.now += milliseconds(1100);
    EXPECT_EQ(d.heard(), 0);
    d.now += milliseconds(200);
    EXPECT_EQ(d.heard(), 100);
    d.now += milliseconds(1000);
    EXPECT_EQ(d.heard(), 300);
}

TEST(HeardClock, WhatTheDeviceTellsIsFollowedSlowlyUnlessFarOff) {
    struct Case {
        const char* what;
        int offMs;     // what the device tells, against its clock
        int movedMs;   // where the position goes, against the clock
    };
    const Case cases[] = {
        {"a little ahead: a late answer, followed over seconds", 50, 0},
        {"a little behind: followed", -5, 0},
        {"far ahead: it started, taken at once", 200, 200},
        {"far behind: it stood, taken at once where last heard", -80, -10},
    };
    for (const Case& c : cases) {
        Device d;
        for (int i = 0; i < 30; ++i) d.write(100);
        // Steady play for a second, told as the clock counts.
        uint64_t played = 0;
        for (int i = 0; i < 100; ++i) {
            d.tell(played);
            d.now += milliseconds(10);
            played += 10;
        }
        d.tell(uint64_t(int64_t(played) + c.offMs));
        EXPECT_NEAR(double(d.heard() - int64_t(played)), c.movedMs, 1.0) << c.what;
    }
}

TEST(HeardClock, LevelsAreReleasedAsThePeriodsAreHeard) {
    Device d;
    d.write(100, 0.5f, 0.04f);
    d.write(300, 0.9f, 0.16f);
    d.tell(100);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.5f);
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(1, d.now), 0.04f);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.0f);    // taken
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(1, d.now), -1);  // nothing new heard
    d.now += milliseconds(300);
    d.tell(400);
    EXPECT_FLOAT_EQ(d.clock.takePeak(1, d.now), 0.9f);
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(1, d.now), 0.16f);
    // A channel not taken meanwhile holds both periods, weighed by their frames.
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(0, d.now), (0.04f * 100 + 0.16f * 300) / 400);
}

// Between two looks (the output thread waits for room while the server comes
// late) the meters take the periods the position passed as it runs on, once
// each. Before, they waited for the next look: while the server's main
// thread came late, a loud second showed on the meters well after it was
// heard and shown.
TEST(HeardClock, LevelsFollowThePositionBetweenLooks) {
    Device d;
    d.write(100, 0.5f, 0.04f);
    d.write(100, 0.9f, 0.16f);
    d.tell(50);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.0f);  // nothing heard whole
    d.now += milliseconds(60);
    ASSERT_EQ(d.heard(), 110);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.5f);
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(0, d.now), 0.04f);
    // The next look releases it no second time.
    d.tell(150);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.0f);
    EXPECT_FLOAT_EQ(d.clock.takeMeanSquare(0, d.now), -1);
    // A device that stands: the position stands, and so do the meters.
    d.tell(150, false);
    d.now += milliseconds(500);
    EXPECT_FLOAT_EQ(d.clock.takePeak(0, d.now), 0.0f);
}

// After a drop-out a sound server tells a delay of 0, then less than it
// holds, for seconds while it plays what it holds: that is not heard yet.
// Before, the position ran ahead of the sound by what the server held.
TEST(HeardClock, AfterADropOutWhatTheServerHoldsIsNotHeardUntilItsCountIsRightAgain) {
    struct Step {
        long delay, queued;
        int64_t heard;
    };
    Device d;
    for (int i = 0; i < 10; ++i) d.write(100);
    const Step steps[] = {
        {300, 300, 700},  // steady play
        {0, 250, 750},    // it ran dry and plays again, its count off
        {50, 200, 800},   // less than it holds
        {190, 200, 810},  // near what it holds: taken as told again
    };
    for (const Step& s : steps) {
        d.tellHolding(s.delay, s.queued);
        EXPECT_EQ(d.heard(), s.heard) << "delay " << s.delay << ", holding " << s.queued;
    }
}

// A sound server's client library counts on through the time its stream was
// dry (the program stood): the delay it tells of what is written afterwards
// is short by that time, for seconds. None of it is heard before it was
// written. Before, the position ran ahead of the sound by what was written
// since, up to the whole queue.
TEST(HeardClock, NothingIsHeardBeforeItWasWrittenThoughTheDeviceCountedOnWhileDry) {
    struct Step {
        int afterMs;      // since the step before
        uint64_t writes;  // frames written first, at that moment
        long delay;       // what the device tells then
        int64_t heard;
    };
    Device d;
    for (int i = 0; i < 10; ++i) d.write(100);
    d.tell(700);  // 300 frames queued
    const Step steps[] = {
        {500, 0, 0, 1000},    // stood 0.5 s: it played its 300 frames, and stood dry
        {0, 200, 0, 1000},    // written again: it counts the time it was dry as played
        {50, 0, 0, 1050},     // playing again from when it was written
        {0, 100, 50, 1050},
        {50, 0, 0, 1100},
        {100, 0, 0, 1200},
    };
    for (const Step& s : steps) {
        d.now += milliseconds(s.afterMs);
        if (s.writes > 0) d.writeNow(s.writes);
        d.tellHolding(s.delay, -1);
        EXPECT_EQ(d.clock.heardFrame(int64_t(d.written), d.now), s.heard) << "after " << s.afterMs << " ms, delay " << s.delay;
    }
}

// A chain ending in `null` takes a buffer at once and never tells a delay:
// what it tells it played is heard as told. Before, it was released by the
// time since it was written, and moved the position on while paused, when no
// more was written.
TEST(HeardClock, ADeviceThatNeverTellsADelayIsHeardAsItTells) {
    Device d;
    d.writeNow(700);
    d.tellHolding(0, -1);
    EXPECT_EQ(d.heard(), 700);
    d.now += milliseconds(300);  // paused: nothing more written
    d.tellHolding(0, -1);
    EXPECT_EQ(d.heard(), 700);
}
