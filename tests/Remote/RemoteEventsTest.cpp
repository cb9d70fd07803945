// The live event stream: its head, status events when the status changes,
// keep-alives, the push after a command.

#include <QTest>
#include <gtest/gtest.h>

#include "Remote/RemoteHarness.h"
#include "Remote/RemoteReply.h"

using namespace quavel;
using namespace quavel::test;

namespace {

// The search resumes one character after each match, so overlapping occurrences would count as
// well.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Makes a condition for readUntil. It looks at all the text received so far, so n is a running
// total for the stream, not the number of new events.
auto events(size_t n) {
    return [n](const std::string& t) { return count(t, "event: status\n") >= n; };
}

}  // namespace

TEST(RemoteEvents, NewStreamGetsTheExactHeadThenTheStatus) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    // Set before the stream opens, because the first event carries the status as it is at that
    // moment.
    h.status = {{"state", "playing"}, {"track", {{"title", "AC/DC"}}}};
    OpenConnection s(h.port(), request("GET", "/events", {cookie(token)}));
    ASSERT_TRUE(s.readUntil(events(1)));
    EXPECT_EQ(s.text(), std::string(RemoteReply::kEventStreamHead) +
                            "event: status\ndata: {\"state\":\"playing\",\"track\":{\"title\":\"AC/DC\"}}\n\n");
    // A second stream gets the status too, and so does the first, unchanged as it is.
    OpenConnection second(h.port(), request("GET", "/events", {cookie(token)}));
    // Opening the second stream makes the first one's total reach 2, though its status did not
    // change.
    ASSERT_TRUE(second.readUntil(events(1)));
    EXPECT_TRUE(s.readUntil(events(2)));
}

TEST(RemoteEvents, ChangesEachSecondPingsAfterFifteenQuietSeconds) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    OpenConnection s(h.port(), request("GET", "/events", {cookie(token)}));
    ASSERT_TRUE(s.readUntil(events(1)));
    h.status["position"] = 1;
    h.clock.advance(1);
    ASSERT_TRUE(s.readUntil(events(2)));
    // Keys are sorted, so "position" precedes "state" and the event ends with the state.
    EXPECT_TRUE(s.text().ends_with("\"position\":1,\"state\":\"paused\"}\n\n"));
    // One tick at a time: each second's status is built before the clock moves on.
    auto tick = [&] {
        // The count is read before the clock moves, so the wait ends only on a build this tick
        // caused. Advancing fifteen seconds in one step would not show that every second in
        // between stayed quiet.
        const int builds = h.statusBuilds;
        h.clock.advance(1);
        return QTest::qWaitFor([&] { return h.statusBuilds > builds; }, 5000);
    };
    // Unchanged: nothing for fifteen seconds, then one ping.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(tick());
    // The 0.3 is real waiting time, apart from the injected clock. Fifteen ticks after the last
    // event there is still no ping; the sixteenth brings it.
    EXPECT_FALSE(s.readUntil([](const std::string& t) { return t.ends_with(": ping\n\n"); }, 0.3));
    ASSERT_TRUE(tick());
    EXPECT_TRUE(s.readUntil([](const std::string& t) { return t.ends_with(": ping\n\n"); }));
    // Still the two events from before: unchanged ticks build a status but do not send it.
    EXPECT_EQ(count(s.text(), "event: status"), 2u);
}

TEST(RemoteEvents, CommandPushesTheStatusAtOnceWithoutWaitingForTheTick) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    OpenConnection s(h.port(), request("GET", "/events", {cookie(token)}));
    ASSERT_TRUE(s.readUntil(events(1)));
    // Changing the harness's status notifies nobody; the server sees it only when it next builds
    // one.
    h.status["state"] = "playing";
    const int builds = h.statusBuilds;
    talk(h.port(), request("GET", "/api/v1/status", {cookie(token)}));
    h.clock.advance(0.2);
    h.settle();
    EXPECT_EQ(h.statusBuilds, builds) << "a GET pushes nothing";
    talk(h.port(), request("POST", "/api/v1/control", {cookie(token)}, R"({"action":"toggle"})"));
    // The clock has moved 0.2 + 0.15 = 0.35 s since the stream opened, short of the one-second
    // tick, so this event can only come from the command.
    h.clock.advance(0.15);
    ASSERT_TRUE(s.readUntil(events(2)));
    EXPECT_TRUE(s.text().ends_with("\"state\":\"playing\"}\n\n"));
}

TEST(RemoteEvents, ClosedPageLeavesTheStreamsAndNoPlayerWritesNothing) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    {
        OpenConnection s(h.port(), request("GET", "/events", {cookie(token)}));
        ASSERT_TRUE(s.readUntil(events(1)));
        EXPECT_EQ(h.server->streams(), 1u);
    }
    // The server notices the closed socket in its own time, so the count is waited for, not read
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->streams() == 0; }, 5000));
    const int builds = h.statusBuilds;
    h.clock.advance(1);
    h.settle();
    EXPECT_EQ(h.statusBuilds, builds) << "no status is built without streams";
    h.hasPlayer = false;
    OpenConnection s(h.port(), request("GET", "/events", {cookie(token)}));
    // With no player the stream gets its head, which ends in the retry line, and no status event.
    ASSERT_TRUE(s.readUntil([](const std::string& t) { return t.ends_with("retry: 2000\n\n"); }));
    // Twenty seconds is past the quiet period that would bring a ping elsewhere; here any further
    // text at all would fail the test.
    h.clock.advance(20);
    EXPECT_FALSE(s.readUntil([](const std::string& t) { return !t.ends_with("retry: 2000\n\n"); }, 0.5));
}

// One paired device opening stream after stream cannot lock other phones
// out: it keeps a few, and a full server lets the oldest stream go for a
// new connection.
TEST(RemoteEvents, ADeviceKeepsAFewStreamsAndAFullServerLetsTheOldestGo) {
    RemoteHarness h(0, [](RemoteServer::Options& o) { o.maxConnections = 8; });
    h.start();
    const std::string first = h.pair("Uno"), second = h.pair("Dos");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<std::unique_ptr<OpenConnection>> streams;
    for (int i = 0; i < 10; ++i) {
        streams.push_back(std::make_unique<OpenConnection>(h.port(), request("GET", "/events", {cookie(first)})));
        // Waiting for each stream's first event before opening the next fixes their age order,
        // which the checks below rely on.
        ASSERT_TRUE(streams.back()->readUntil(events(1)));
    }
    EXPECT_EQ(h.server->streams(), 4u);
    // Ten opened and four kept: streams 0 to 5 were dropped, oldest first, and 6 to 9 remain.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(streams[size_t(i)]->closedWithin(5)) << "stream " << i;
    for (int i = 0; i < 4; ++i) {
        streams.push_back(std::make_unique<OpenConnection>(h.port(), request("GET", "/events", {cookie(second)})));
        ASSERT_TRUE(streams.back()->readUntil(events(1)));
    }
    EXPECT_EQ(h.server->streams(), 8u) << "the server is full of streams";
    // With 4 + 4 streams filling the 8 connections, this unpaired request is the ninth.
    const Exchange phone = talk(h.port(), request("GET", "/session"));
    EXPECT_EQ(statusOf(phone.reply), 200);
    // Index 6 is the oldest survivor of the first device. The request that took its place is not a
    // stream, hence 7 below.
    EXPECT_TRUE(streams[6]->closedWithin(5)) << "the oldest stream made room";
    EXPECT_EQ(h.server->streams(), 7u);
}
