#include <functional>

#include <gtest/gtest.h>

#include "Engine/ServerDepth.h"

using namespace quavel;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A sound server's stream of 0.1 s periods (100 frames at 1000 a second) in
// a buffer of eight, started once it held its depth.
struct Stream {
    ServerDepth depth;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    Stream() {
        depth.configure(100, 800, 1000, true);
        depth.start(now);
        EXPECT_FALSE(depth.written(200));
        EXPECT_TRUE(depth.written(300));
        depth.started(now);
    }
    ServerDepth::Step look(milliseconds after, long queued, long delay = -1) {
        now += after;
        return depth.look(queued, delay, false, now, milliseconds(100));
    }
    // The server takes a little every 50 ms, never nearly dry: written up to
    // `written`, it holds `queued` at the next look.
    void play(int seconds, long written, long queued) {
        for (int i = 0; i < seconds * 20; ++i) {
            depth.written(written);
            look(milliseconds(50), queued);
        }
    }
};

double ms(Clock::duration d) { return std::chrono::duration<double>(d).count() * 1000; }

}  // namespace

TEST(ServerDepth, OnlyAServerThatTellsWhatItHoldsIsKeptShallow) {
    ServerDepth depth;
    depth.configure(100, 800, 1000, true);
    EXPECT_TRUE(depth.kept());
    EXPECT_EQ(depth.depth(), 300u);
    depth.configure(100, 800, 1000, false);  // a card: kept full
    EXPECT_FALSE(depth.kept());
    EXPECT_EQ(depth.depth(), 800u);
    depth.configure(100, 350, 1000, true);  // no room beyond the shallowest depth
    EXPECT_FALSE(depth.kept());
    EXPECT_EQ(depth.depth(), 350u);
}

TEST(ServerDepth, APeriodIsWrittenOnceTheQueueFellAPeriodBelowTheDepth) {
    Stream s;
    EXPECT_TRUE(s.depth.waits());
    const auto full = s.look(milliseconds(0), 300);
    ASSERT_TRUE(full.wait);
    EXPECT_NEAR(ms(*full.wait), 100, 0.01);
    const auto some = s.look(milliseconds(40), 260);
    EXPECT_TRUE(some.took);
    ASSERT_TRUE(some.wait);
    EXPECT_NEAR(ms(*some.wait), 60, 0.01);
    EXPECT_FALSE(s.look(milliseconds(60), 200).wait);
    // A server whose answers come late is written as its clock counts.
    EXPECT_FALSE(s.look(milliseconds(0), 300, 200).wait);
    EXPECT_EQ(s.depth.depth(), 300u);
}

TEST(ServerDepth, ItDeepensWhenTheServerIsFoundNearlyDryDryStillOrLate) {
    struct Case {
        const char* what;
        std::function<void(Stream&)> act;
        unsigned long depth;
    };
    const Case cases[] = {
        {"nearly dry", [](Stream& s) { s.look(milliseconds(50), 50); }, 400},
        {"ran dry", [](Stream& s) { s.depth.ranDry(s.now); }, 500},
        {"took nothing for 0.15 s", [](Stream& s) { s.look(milliseconds(150), 300); }, 400},
        {"answered 0.3 s late",
         [](Stream& s) {
             s.look(milliseconds(50), 250);
             s.look(milliseconds(300), 200);
         },
         400},
        {"ran dry again and again: the buffer at most",
         [](Stream& s) {
             for (int i = 0; i < 10; ++i) s.depth.ranDry(s.now);
         },
         800},
    };
    for (const Case& c : cases) {
        Stream s;
        c.act(s);
        EXPECT_EQ(s.depth.depth(), c.depth) << c.what;
    }
}

// Away longer than the stream lasted (the thread feeding it, or the server,
// kept from a CPU), it is kept as far ahead as that absence and two periods
// more, up to eight periods, until five minutes passed without an absence that
// would have outlasted its shallowest depth, a stream opened anew meanwhile
// (another format, another rate) as far ahead; then it comes back a period at
// a time. Before, it was kept at most four or five periods ahead, back a
// period per 20 s, and the next such absence ran it dry again.
TEST(ServerDepth, AnAbsenceThatOutlastedTheStreamKeepsItDeepForQuietMinutes) {
    Stream s;
    s.look(milliseconds(50), 250);
    s.look(milliseconds(450), 150);  // away 0.45 s, where it held 0.3 s
    EXPECT_EQ(s.depth.depth(), 650u);
    s.play(100, 600, 550);
    EXPECT_EQ(s.depth.depth(), 650u);
    s.depth.written(600);
    s.look(milliseconds(350), 500);  // away again, longer than three periods
    EXPECT_EQ(s.depth.depth(), 650u);
    for (const auto& [seconds, depth] : {std::pair{299, 650u}, {2, 550u}, {21, 450u}}) {
        s.play(seconds, 600, 550);
        EXPECT_EQ(s.depth.depth(), depth) << seconds << " s more";
    }

    // Found dry as it writes (an underrun), 0.35 s after the server last
    // took: as far ahead as that, and held so.
    Stream d;
    d.look(milliseconds(50), 250);
    d.now += milliseconds(350);
    d.depth.ranDry(d.now);
    EXPECT_EQ(d.depth.depth(), 550u);
    d.depth.started(d.now);  // filled to its depth again
    d.play(60, 450, 400);
    EXPECT_EQ(d.depth.depth(), 550u);

    struct Reopen {
        int afterSeconds;  // since the last absence
        unsigned long depth;
    };
    for (const Reopen r : {Reopen{10, 1400}, Reopen{301, 600}}) {
        Stream t;
        t.look(milliseconds(50), 250);
        t.look(milliseconds(450), 150);
        // Another stream: 0.1 s periods at 2000 frames a second.
        t.depth.configure(200, 1600, 2000, true);
        EXPECT_EQ(t.depth.depth(), 600u);
        t.depth.start(t.now + std::chrono::seconds(r.afterSeconds));
        EXPECT_EQ(t.depth.depth(), r.depth) << "opened " << r.afterSeconds << " s after";
    }
}

TEST(ServerDepth, ItComesBackAPeriodAtATimeAfterQuietWhiles) {
    Stream s;
    s.look(milliseconds(50), 50);  // nearly dry, twice
    s.look(milliseconds(50), 40);
    ASSERT_EQ(s.depth.depth(), 500u);
    for (const auto& [seconds, depth] : {std::pair{19, 500u}, {2, 400u}, {60, 300u}}) {
        s.play(seconds, 450, 400);
        EXPECT_EQ(s.depth.depth(), depth) << seconds << " s more";
    }
}

// A server that stood still (stopped, suspended) is deepened to its buffer
// while it stands, and goes back to its former depth once it has played a
// second again, whatever deepened it as it came back; a shorter stillness
// keeps the depth it brought. Before, either came back a period per 20 s,
// and a change was heard a quarter of a second late for half a minute after
// a stand.
TEST(ServerDepth, ItComesBackWithinASecondOnceTheServerPlaysAgainAfterItStood) {
    struct Case {
        int stillMs;
        unsigned long deepest;     // while still, and as it comes back
        unsigned long depthAfter;  // once it played a second and more again
    };
    for (const Case c : {Case{1500, 800, 300}, Case{500, 800, 800}}) {
        Stream s;
        long queued = 300;
        s.depth.written(queued);
        for (int t = 0; t < c.stillMs; t += 125) {
            s.look(milliseconds(125), queued);
            queued = long(s.depth.depth());  // written up to the depth
            s.depth.written(queued);
        }
        s.depth.ranDry(s.now);  // as it comes back
        EXPECT_EQ(s.depth.depth(), c.deepest) << c.stillMs << " ms still";
        // It plays again, a period every 0.1 s, and is written up to the depth.
        for (int t = 0; t < 1500; t += 100) {
            queued -= 100;
            s.look(milliseconds(100), queued);
            while (queued + 100 <= long(s.depth.depth())) s.depth.written(queued += 100);
        }
        EXPECT_EQ(s.depth.depth(), c.depthAfter) << c.stillMs << " ms still";
    }
}

// A server written a period each time it asks for one, the write meeting its
// request: its queue reads the depth at every look though it takes all the
// while. It is not taken for one that took nothing; before, it was deepened a
// period each 0.12 s and a change heard that much later.
TEST(ServerDepth, AServerWhoseEveryRequestIsWrittenAtOnceIsNotTakenForStill) {
    Stream s;
    for (int i = 0; i < 30; ++i) {
        s.look(milliseconds(100), 300, 200);  // a period played by its clock: written
        s.depth.written(300, 100);            // the server took a period meanwhile
    }
    EXPECT_EQ(s.depth.depth(), 300u);
}

// Paused, a server that stands (its sink suspended, the server stopped) is
// looked at as seldom as a device that gives no room is waited for, and as
// often as before once it takes again; playing, each period. Before, a
// paused stream of 20 ms periods through ALSA's plug was looked at every
// period while it stood: fifty wake-ups a second of the output thread.
TEST(ServerDepth, AServerThatStandsIsLookedAtSeldomWhilePaused) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        ServerDepth depth;
        Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
        depth.configure(20, 160, 1000, true);
        depth.start(now);
        long queued = 0;
        while (!depth.written(queued += 20)) {}
        depth.started(now);
        const auto longest = milliseconds(100);
        std::vector<double> waits;  // after it stood a second
        for (Clock::time_point begun = now; now - begun < std::chrono::seconds(3);) {
            const ServerDepth::Step step = depth.look(queued, queued, paused, now, longest);
            if (!step.wait) {
                depth.written(queued += 20);  // the buffer fills; nothing is taken
                continue;
            }
            if (now - begun > milliseconds(1200)) waits.push_back(ms(*step.wait));
            now += *step.wait;
        }
        ASSERT_FALSE(waits.empty());
        for (const double w : waits) EXPECT_EQ(w, paused ? 100.0 : 20.0);
        // It takes again: looked at within a period from then on.
        queued -= 10;
        const ServerDepth::Step step = depth.look(queued, queued, paused, now, longest);
        ASSERT_TRUE(step.wait);
        EXPECT_LE(ms(*step.wait), 20.0);
    }
}

// What the server took is what its queue fell by between writes and looks,
// not what was written into its room: a server that stopped answering is
// deepened a period each 0.12 s up to the buffer, and took nothing for it
// (the stall watch counted those writes, and said the stall late).
TEST(ServerDepth, WhatTheServerTookIsWhatItsQueueFellBy) {
    Stream s;
    EXPECT_FALSE(s.depth.hasTaken());
    s.look(milliseconds(50), 250);
    EXPECT_TRUE(s.depth.hasTaken());
    s.depth.written(300, 100);  // 50 more taken while the period was written
    s.look(milliseconds(50), 250);
    EXPECT_EQ(s.depth.takeTaken(), 150u);
    EXPECT_EQ(s.depth.takeTaken(), 0u);
    long queued = 250;
    for (int i = 0; i < 20; ++i) {  // stopped: written a period deeper at each still while
        if (!s.look(milliseconds(130), queued).wait) s.depth.written(queued += 100, 100);
    }
    EXPECT_EQ(queued, 750);
    EXPECT_EQ(s.depth.takeTaken(), 0u);
}
