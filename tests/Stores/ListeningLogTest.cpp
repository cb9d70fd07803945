/*
 * Checks how playback ticks become listening events and how those events are kept in a file of one
 * JSON object per line. Ticks on one path add up to a stretch; a tick with another path, or with
 * none, closes it, and it becomes an event only if it is long enough. New events show in events()
 * and are appended to the file, and flush() waits for those appends. While mirroring, the events
 * shown come from elsewhere and new ones go to the sink instead of the file.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Stores/ListeningLog.h"
#include "Platform/Clock.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::readBytes;
using test::writeBytes;
using Events = std::vector<ListenEvent>;

struct ListeningLogTest : ::testing::Test {
    std::string dir = test::makeTempDir("log");
    std::string file = dir + "/listening.jsonl";
    ManualClock clock{1'700'000'000.0};

    // n ticks of dt seconds on path, the clock moving with them.
    void play(ListeningLog& log, const std::string& path, int n, double dt) {
        for (int i = 0; i < n; ++i) {
            // The tick comes before the clock moves, so the first tick of a stretch sees the time
            // at which play() was called. The tests take clock.now() just before play() as the
            // expected start.
            log.tick(path, dt);
            clock.advance(dt);
        }
    }
    Events fileEvents() { return ListeningLog::decodeLog(readBytes(file)); }
};

TEST_F(ListeningLogTest, StretchesAreMeasuredInTicks) {
    // The length is the sum of the ticks, each counted as at most 1 s, and is rounded to whole
    // seconds; under 10 s nothing is recorded. So 249 * 0.05 = 12.45 gives 12, 25 * 0.5 = 12.5
    // gives 13, and 10 ticks of 3 s give 10, not 30.
    struct Case {
        const char* name;
        int ticks;
        double dt;
        std::optional<double> seconds;  // the recorded event, if any
    } cases[] = {
        {"199 ticks are 9.95 s: nothing", 199, 0.05, std::nullopt},
        {"200 ticks are 10 s", 200, 0.05, 10},
        {"249 ticks are 12.45 s", 249, 0.05, 12},
        {"25 ticks of 0.5 s are 12.5 s, rounded up", 25, 0.5, 13},
        {"a tick counts at most 1 s", 10, 3.0, 10},
        {"9 long ticks are 9 s: nothing", 9, 3.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the events of one case from being loaded by the next.
        ListeningLog log(test::makeTempDir("ticks") + "/listening.jsonl", clock);
        const double start = clock.now();
        play(log, "/m/a.flac", c.ticks, c.dt);
        // A tick without a path closes the stretch, and only then is its length judged.
        log.tick(std::nullopt, 0.05);
        if (!c.seconds) {
            EXPECT_TRUE(log.events().empty());
            continue;
        }
        ASSERT_EQ(log.events().size(), 1u);
        EXPECT_EQ(log.events()[0], (ListenEvent{"/m/a.flac", start, *c.seconds}));
    }
}

TEST_F(ListeningLogTest, SwitchingTracksClosesOneStretchAndStartsTheNextAtTheSameTick) {
    ListeningLog log(file, clock);
    const double startA = clock.now();
    play(log, "/m/a.flac", 300, 0.05);
    const double startB = clock.now();
    play(log, "/m/b.flac", 240, 0.05);
    play(log, "/m/b.flac", 20, 0.05);  // same path: one stretch
    log.tick(std::nullopt, 0.05);
    log.tick(std::nullopt, 0.05);
    // a gets 300 * 0.05 = 15 s and b gets 260 * 0.05 = 13 s. The first tick on b closes a, so
    // startB is where both meet. The second empty tick finds nothing open, which is why the
    // revision stays at 2.
    EXPECT_EQ(log.events(), (Events{{"/m/a.flac", startA, 15}, {"/m/b.flac", startB, 13}}));
    EXPECT_EQ(log.revision(), 2);
}

TEST_F(ListeningLogTest, EventsAreAppendedAsLinesAndLoadAgain) {
    {
        ListeningLog log(file, clock);
        QSignalSpy spy(&log, &ListeningLog::eventsChanged);
        log.add({"/m/a.flac", 100.5, 30});
        log.add({"/m/\"q\".flac", 200, 40});
        EXPECT_EQ(spy.count(), 2);
        log.flush();
        // The exact bytes are compared: whole numbers are written with a decimal point, and quotes
        // inside a path are escaped, so each event stays on one line.
        EXPECT_EQ(readBytes(file),
                  "{\"path\":\"/m/a.flac\",\"start\":100.5,\"seconds\":30.0}\n"
                  "{\"path\":\"/m/\\\"q\\\".flac\",\"start\":200.0,\"seconds\":40.0}\n");
    }
    ListeningLog again(file, clock);
    EXPECT_EQ(again.events(), (Events{{"/m/a.flac", 100.5, 30}, {"/m/\"q\".flac", 200, 40}}));
    // since() includes an event that starts exactly at the given time: 200 finds the second event,
    // 200.01 finds none.
    EXPECT_EQ(again.since(200), (Events{{"/m/\"q\".flac", 200, 40}}));
    EXPECT_EQ(again.since(200.01), Events{});
    EXPECT_EQ(again.since(0).size(), 2u);
}

TEST_F(ListeningLogTest, EventsOnNamesThatAreNotUtf8SurviveARestart) {
    {
        ListeningLog log(file, clock);
        for (const auto& name : test::kByteNames) log.add({name, 100, 30});
        log.flush();
    }
    ListeningLog again(file, clock);
    std::vector<std::string> paths;
    for (const auto& event : again.events()) paths.push_back(event.path);
    // The names have to come back byte for byte and in the order they were added, although JSON
    // text cannot hold bytes that are not UTF-8 as they are.
    EXPECT_EQ(paths, test::kByteNames);
}

TEST_F(ListeningLogTest, BadLinesAreSkippedAndATornLastLineIsEndedBeforeTheNextAppend) {
    const std::string original =
        "{\"path\":\"/a\",\"start\":1,\"seconds\":11}\n"
        "\n\n"
        "{\"path\":\"/b\",\"start\":2}\n"                     // a key missing
        "not json\n"
        "{\"path\":\"/\xff\",\"start\":3,\"seconds\":12}\n"  // not UTF-8: only this line is lost
        "{\"path\":\"/c\",\"start\":4,\"seconds\":13,\"extra\":true}\n"
        "{\"path\":\"/d\",\"sta";                              // cut off by a crash
    writeBytes(file, original);
    ListeningLog log(file, clock);
    // A bad line costs only itself: /a before the bad lines and /c after them both load, and the
    // unknown key on /c is ignored.
    EXPECT_EQ(log.events(), (Events{{"/a", 1, 11}, {"/c", 4, 13}}));

    log.add({"/e", 5, 14});
    log.add({"/f", 6, 15});
    log.flush();
    const std::string after = readBytes(file);
    EXPECT_EQ(after.substr(0, original.size()), original);  // never truncated or rewritten
    // The first newline ends the torn line. Without it /e would be joined to that line and lost
    // with it. It is written once, so /f follows /e directly.
    EXPECT_EQ(after.substr(original.size()),
              "\n{\"path\":\"/e\",\"start\":5.0,\"seconds\":14.0}\n"
              "{\"path\":\"/f\",\"start\":6.0,\"seconds\":15.0}\n");
    EXPECT_EQ(fileEvents(), (Events{{"/a", 1, 11}, {"/c", 4, 13}, {"/e", 5, 14}, {"/f", 6, 15}}));
}

TEST(ListeningLogLines, DecodeLine) {
    struct Case {
        const char* line;
        std::optional<ListenEvent> event;
    } cases[] = {
        {R"({"path":"/a b/ñ.flac","start":1700000000.25,"seconds":42.0})", ListenEvent{"/a b/ñ.flac", 1700000000.25, 42}},
        {R"({"path":"/a","start":1,"seconds":2})", ListenEvent{"/a", 1, 2}},
        {R"({"path":"/a","start":-1.5e3,"seconds":2E1})", ListenEvent{"/a", -1500, 20}},
        {R"({"path":"/q\"u\u00f1","start":1,"seconds":2})", ListenEvent{"/q\"uñ", 1, 2}},
        {R"({"seconds":2,"start":1,"path":"/a"})", ListenEvent{"/a", 1, 2}},
        {R"({"path":"/a","start":1,"seconds":2,"x":[1]})", ListenEvent{"/a", 1, 2}},
        {R"( {"path":"/a","start":1,"seconds":2} )", ListenEvent{"/a", 1, 2}},
        {R"({"path":"/a","start":"1","seconds":2})", std::nullopt},
        {R"({"path":"/a","start":1e,"seconds":2})", std::nullopt},
        {R"({"path":"/a","start":nan,"seconds":2})", std::nullopt},
        {R"({"path":"/a","start":1,"seconds":2)", std::nullopt},
        {R"({"path":"/a","start":1,"seconds":2}})", std::nullopt},
        {R"({"path":null,"start":1,"seconds":2})", std::nullopt},
        {"{\"path\":\"/a\tb\",\"start\":1,\"seconds\":2}", std::nullopt},  // raw tab
        {"{\"path\":\"/\xc3\",\"start\":1,\"seconds\":2}", std::nullopt},   // cut UTF-8
        {"{\"path\":\"/\xed\xa0\x80\",\"start\":1,\"seconds\":2}", std::nullopt},  // a surrogate
        {"[]", std::nullopt},
    };
    // Key order, extra keys, outer spaces and exponents do not matter, but the path must be a
    // string and both times must be JSON numbers. A bad byte sequence or a raw control character
    // in the path refuses the whole line rather than being repaired.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListeningLog::decodeLine(c.line), c.event);
    }
}

TEST_F(ListeningLogTest, ALogLongerThanOneReadLoadsWhole) {
    Events expected;
    std::string text;
    // The text runs past three read chunks and ends inside a later one. Path lengths cycle from 0
    // to 96 letters, so line ends do not fall at a regular distance and a line may be split
    // between two reads.
    for (int i = 0; text.size() < 3 * ListeningLog::kReadChunk + 1234; ++i) {
        expected.push_back({"/m/" + std::string(size_t(i % 97), 'a') + ".flac", double(i), 10});
        text += ListeningLog::encodeLine(expected.back()) + "\n";
    }
    writeBytes(file, text);
    ListeningLog log(file, clock);
    EXPECT_EQ(log.events(), expected);
}

TEST_F(ListeningLogTest, AMissingFileIsCreatedByTheFirstEvent) {
    ListeningLog log(file, clock);
    EXPECT_TRUE(log.events().empty());
    // Opening the log only reads; the file appears with the first append.
    EXPECT_FALSE(std::filesystem::exists(file));
    log.add({"/a", 1, 10});
    log.flush();
    EXPECT_EQ(fileEvents(), (Events{{"/a", 1, 10}}));
}

TEST_F(ListeningLogTest, ManyQuickAppendsStayWholeLines) {
    ListeningLog log(file, clock);
    Events expected;
    for (int i = 0; i < 2000; ++i) {
        expected.push_back({"/m/" + std::string(size_t(i % 50), 'x') + ".flac", double(i), 10});
        log.add(expected.back());
    }
    log.flush();
    EXPECT_EQ(fileEvents(), expected);
    // This counts lines rather than write calls, so it holds even if several events go out
    // together.
    EXPECT_EQ(log.appender().linesWritten(), 2000u);
}

TEST_F(ListeningLogTest, FlushAtQuitRecordsTheOpenStretchAndWaitsForIt) {
    {
        ListeningLog log(file, clock);
        // 400 * 0.05 = 20 s, with no closing tick: the stretch is still open, and flush() itself
        // has to record it.
        play(log, "/m/a.flac", 400, 0.05);
        log.flush();
        EXPECT_EQ(fileEvents().size(), 1u);
        log.flush();  // nothing open: nothing more
        EXPECT_EQ(log.events().size(), 1u);
        // Only 5 s, below the 10 s limit, so the flush that closes this stretch leaves no event.
        play(log, "/m/b.flac", 100, 0.05);
        log.flush();  // too short
    }
    EXPECT_EQ(fileEvents(), (Events{{"/m/a.flac", 1'700'000'000.0, 20}}));
}

TEST_F(ListeningLogTest, MirroringForwardsNewEventsAndKeepsTheFile) {
    writeBytes(file, "{\"path\":\"/local\",\"start\":1,\"seconds\":10}\n");
    ListeningLog log(file, clock);
    Events sent;
    log.setRemoteSink([&](const ListenEvent& e) { sent.push_back(e); });

    log.add({"/before", 2, 10});  // sink installed, not yet mirroring: to the file only
    EXPECT_TRUE(sent.empty());

    const Events remote{{"/r1", 1, 10}, {"/r2", 2, 20}, {"/r3", 3, 30}};
    // From here events() shows the remote list; the two local events stay in the file.
    log.mirror(remote);
    EXPECT_TRUE(log.mirroring());
    EXPECT_EQ(log.events(), remote);
    log.mirror(Events{{"/x", 1, 1}, {"/y", 1, 1}, {"/z", 1, 1}});  // same count: kept as is
    EXPECT_EQ(log.events(), remote);

    // While mirroring, a new event is shown and sent to the sink but not written here, so /here is
    // absent from the local list below.
    log.add({"/here", 9, 99});
    EXPECT_EQ(sent, (Events{{"/here", 9, 99}}));
    EXPECT_EQ(log.events().back(), (ListenEvent{"/here", 9, 99}));
    log.setRemoteSink(nullptr);
    log.add({"/dropped", 10, 10});  // mirroring without a sink: shown, then dropped

    log.stopMirroring();
    EXPECT_FALSE(log.mirroring());
    // The local log is back as it was before mirroring: the line loaded at the start and the event
    // added before mirror() was called.
    const Events local{{"/local", 1, 10}, {"/before", 2, 10}};
    EXPECT_EQ(log.events(), local);
    EXPECT_EQ(fileEvents(), local);
}

}  // namespace
}  // namespace quavel
