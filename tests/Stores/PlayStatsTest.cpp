/*
 * Checks favorites, play counts and last-played times by path, held in memory and saved as one
 * JSON object. A change shows at once, emits a signal and raises the revision; its save is
 * debounced by a hand-moved clock, where saveIfDue() starts it and flush() waits for it. An
 * installed sink is told of favorites and plays as JSON, mirroring or not. mirror() shows another
 * store's contents without letting them reach the file, and stopMirroring() brings the local ones
 * back.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "Platform/PathText.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using nlohmann::json;
using test::movedAside;
using test::readBytes;
using test::readJson;
using test::writeBytes;

// One call made to the sink, kept so that a test can compare kinds and bodies in order.
struct SinkCall {
    std::string kind;
    json body;
};

struct PlayStatsTest : ::testing::Test {
    std::string dir = test::makeTempDir("stats");
    std::string file = dir + "/stats.json";
    // Half a second is exact in a double, so the stamped times can be compared for equality, even
    // after a trip through JSON.
    ManualClock clock{1'700'000'000.5};
    std::vector<SinkCall> sent;

    PlayStats::RemoteSink sink() {
        // The lambda keeps a pointer to the fixture. The stats objects are locals of the test
        // bodies, so they are gone before sent is.
        return [this](const std::string& kind, const json& body) { sent.push_back({kind, body}); };
    }
    // Lets the debounced save run and waits for it.
    void settle(PlayStats& stats) {
        // The clock has to move first, since saveIfDue() starts only a save whose delay has run
        // out.
        clock.advance(PlayStats::kSaveDelay);
        stats.saveIfDue();
        stats.flush();
    }
};

TEST_F(PlayStatsTest, CountsPlaysAndStampsTheTime) {
    PlayStats stats(file, clock);
    EXPECT_EQ(stats.playCount("/m/a.flac"), 0);
    EXPECT_FALSE(stats.lastPlayed("/m/a.flac"));
    stats.recordPlay("/m/a.flac");
    EXPECT_EQ(stats.playCount("/m/a.flac"), 1);
    EXPECT_EQ(stats.lastPlayed("/m/a.flac"), 1'700'000'000.5);
    clock.advance(60);
    stats.recordPlay("/m/a.flac");
    EXPECT_EQ(stats.playCount("/m/a.flac"), 2);
    EXPECT_EQ(stats.lastPlayed("/m/a.flac"), 1'700'000'060.5);
    settle(stats);
    // Favorites are written even when empty. The parts belong together: a file without lastPlayed
    // is treated as damaged when loaded.
    EXPECT_EQ(readJson(file), (json{{"favorites", json::array()},
                                    {"plays", {{"/m/a.flac", 2}}},
                                    {"lastPlayed", {{"/m/a.flac", 1'700'000'060.5}}}}));
    PlayStats again(file, clock);
    EXPECT_EQ(again.copyStore(), stats.copyStore());
}

TEST_F(PlayStatsTest, TogglingTwiceWithinTheDelayWritesOnceWithTheFinalState) {
    writeBytes(file, R"({"favorites":["/m/old.flac"],"plays":{},"lastPlayed":{}})");
    PlayStats stats(file, clock);
    stats.toggleFavorite("/m/a.flac");
    clock.advance(0.5);
    stats.toggleFavorite("/m/a.flac");
    // The second toggle started the delay again: 1.4 s have passed since the first change but only
    // 0.9 s since the second, so the save is not due until another 0.1 s has gone.
    clock.advance(0.9);
    EXPECT_FALSE(stats.saveIfDue());
    clock.advance(0.1);
    EXPECT_TRUE(stats.saveIfDue());
    stats.flush();
    EXPECT_EQ(stats.writer().writes(), 1u);
    // The two toggles cancel out, so just the favorite loaded at the start remains, though the
    // write still took place.
    EXPECT_EQ(readJson(file)["favorites"], json::array({"/m/old.flac"}));
}

TEST_F(PlayStatsTest, ChangesThatKeepComingAreSavedWithinFiveSeconds) {
    PlayStats stats(file, clock);
    // A change every 0.4 s would put off a 1 s delay for as long as changes came, so the wait
    // needs an upper limit too. Changes 0 to 12 are made within the first 4.8 s, which is 13
    // favorites, and the check below asks for at least 12.
    for (int i = 0; i < 20; ++i) {
        stats.toggleFavorite("/m/" + std::to_string(i) + ".flac");
        if (stats.saveIfDue()) stats.flush();
        clock.advance(0.4);
    }
    // What a kill now would leave: at least the favourites of the first 5 s.
    ASSERT_FALSE(readBytes(file).empty());
    EXPECT_GE(readJson(file)["favorites"].size(), 12u);
}

TEST_F(PlayStatsTest, TheSinkGetsEveryChangeAndPublicationsCountTheRevision) {
    PlayStats stats(file, clock);
    QSignalSpy spy(&stats, &PlayStats::changed);
    stats.setRemoteSink(sink());
    stats.toggleFavorite("/m/a.flac");
    stats.toggleFavorite("/m/a.flac");
    // An empty list changes no favorite, yet it is still sent, signalled and counted in the
    // revision.
    stats.setFavorite({}, true);
    stats.setFavorite({"/m/b.flac", "/m/c.flac"}, true);
    stats.recordPlay("/m/b.flac");
    stats.movePrefix("/m", "/n");  // not forwarded
    const std::vector<std::pair<std::string, json>> expected = {
        {"favorite", {{"paths", {"/m/a.flac"}}, {"on", true}}},
        {"favorite", {{"paths", {"/m/a.flac"}}, {"on", false}}},
        {"favorite", {{"paths", json::array()}, {"on", true}}},
        {"favorite", {{"paths", {"/m/b.flac", "/m/c.flac"}}, {"on", true}}},
        {"play", {{"path", "/m/b.flac"}}},
    };
    // An ASSERT, because the loop below indexes sent by the size of expected.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].kind, expected[i].first) << i;
        EXPECT_EQ(sent[i].body, expected[i].second) << i;
    }
    // Five forwarded calls and the movePrefix(), which is published here although the sink does
    // not hear of it.
    EXPECT_EQ(spy.count(), 6);
    EXPECT_EQ(stats.revision(), 6);
    // Sink installed but not mirroring: changes are still saved here too.
    settle(stats);
    // The play was recorded under /m and saved after the move, so the file has it under /n.
    EXPECT_EQ(readJson(file)["plays"], (json{{"/n/b.flac", 1}}));
}

TEST_F(PlayStatsTest, NamesThatAreNotUtf8KeepTheirFavouritesAndPlaysOverARestart) {
    {
        PlayStats stats(file, clock);
        stats.setRemoteSink(sink());
        for (const auto& name : test::kByteNames) {
            stats.toggleFavorite(name);
            stats.recordPlay(name);
        }
        settle(stats);
    }
    // What goes to a mirror is text that decodes to the same bytes.
    ASSERT_EQ(sent.size(), 2 * test::kByteNames.size());
    // Each name sent a favorite and then a play, so name i is found at 2i and 2i + 1. dump() and
    // parse() take the bodies through real JSON text; dump() would throw if a path still held
    // bytes that are not UTF-8.
    for (size_t i = 0; i < test::kByteNames.size(); ++i) {
        const json favourite = json::parse(sent[2 * i].body.dump()), play = json::parse(sent[2 * i + 1].body.dump());
        EXPECT_EQ(PathText::fromText(favourite["paths"][0].get<std::string>()), test::kByteNames[i]);
        EXPECT_EQ(PathText::fromText(play["path"].get<std::string>()), test::kByteNames[i]);
    }
    PlayStats again(file, clock);
    for (const auto& name : test::kByteNames) {
        EXPECT_TRUE(again.isFavorite(name)) << name;
        EXPECT_EQ(again.playCount(name), 1) << name;
    }
    EXPECT_FALSE(again.isFavorite("/m/caf\xe8.flac"));  // a neighbour is not taken for it
    EXPECT_EQ(again.copyStore().favorites.size(), test::kByteNames.size());
}

TEST_F(PlayStatsTest, AnEmptySetFavoriteStillSchedulesASave) {
    PlayStats stats(file, clock);
    stats.setFavorite({}, false);
    settle(stats);
    // Nothing changed, but the call still armed the save, so one write is expected.
    EXPECT_EQ(stats.writer().writes(), 1u);
}

TEST_F(PlayStatsTest, MovePrefixMergesPathsThatMeet) {
    const std::string original =
        json{{"favorites", {"/A/x.flac", "/B/x.flac", "/AB/y.flac", "/A"}},
             {"plays", {{"/A/x.flac", 3}, {"/B/x.flac", 2}, {"/AB/y.flac", 1}}},
             {"lastPlayed", {{"/A/x.flac", 50.0}, {"/B/x.flac", 70.0}, {"/AB/y.flac", 5.0}}}}
            .dump();
    // Slashes at the end of either prefix make no difference to the result.
    const std::pair<const char*, const char*> cases[] = {{"/A", "/B"}, {"/A/", "/B//"}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from);
        const std::string path = test::makeTempDir("move") + "/stats.json";
        writeBytes(path, original);
        PlayStats stats(path, clock);
        stats.movePrefix(from, to);
        const auto store = stats.copyStore();
        // Where two paths meet, the favorites become one, the counts add up (3 + 2 = 5) and the
        // later time wins (70 over 50). /AB/y.flac stays because the prefix matches whole folder
        // names only, and /A itself stays because only what lies below it moves.
        EXPECT_EQ(store.favorites, (std::unordered_set<std::string>{"/B/x.flac", "/AB/y.flac", "/A"}));
        EXPECT_EQ(store.plays, (std::unordered_map<std::string, int64_t>{{"/B/x.flac", 5}, {"/AB/y.flac", 1}}));
        EXPECT_EQ(store.lastPlayed,
                  (std::unordered_map<std::string, double>{{"/B/x.flac", 70.0}, {"/AB/y.flac", 5.0}}));
        settle(stats);
        EXPECT_EQ(PlayStats::Store::fromJson(readJson(path)), store);
    }
}

TEST_F(PlayStatsTest, BadFilesStartEmptyAndAreMovedAside) {
    const test::BadFile cases[] = {
        {"no lastPlayed key", R"({"favorites":["/a"],"plays":{"/a":1}})"},
        {"invalid JSON", "{{{"},
        {"truncated", R"({"favorites":["/a"],"plays":{"/a":1},"lastPlayed":{"/a":1)"},
        {"a count that is text", R"({"favorites":[],"plays":{"/a":"1"},"lastPlayed":{}})"},
        {"favourites as an object", R"({"favorites":{},"plays":{},"lastPlayed":{}})"},
        {"an array", "[]"},
        {"empty", ""},
        {"nested too deep", std::string(130'000, '[') + std::string(130'000, ']')},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::string path = test::makeTempDir("bad") + "/stats.json";
        writeBytes(path, bad.bytes);
        PlayStats stats(path, clock);
        // One missing or wrongly typed part empties the whole store: in the first case the
        // favorite and the play of /a are readable but are not kept.
        EXPECT_EQ(stats.copyStore(), PlayStats::Store{});
        ASSERT_EQ(movedAside(path).size(), 1u);
        stats.recordPlay("/new.flac");
        settle(stats);
        EXPECT_EQ(readJson(path)["plays"], (json{{"/new.flac", 1}}));
        // The save after the new play went to the original path and left the moved file's bytes
        // alone.
        EXPECT_EQ(readBytes(movedAside(path).at(0)), bad.bytes);
    }
    PlayStats fresh(file, clock);  // missing: empty, nothing moved
    EXPECT_EQ(fresh.copyStore(), PlayStats::Store{});
    EXPECT_TRUE(movedAside(file).empty());
}

TEST_F(PlayStatsTest, MirroringNeverReachesTheFile) {
    PlayStats stats(file, clock);
    stats.setRemoteSink(sink());
    stats.recordPlay("/local.flac");  // its save is still pending when mirroring starts
    stats.mirror({"/remote/f.flac"}, {{"/remote/p.flac", 7}}, {{"/remote/p.flac", 9.0}});
    EXPECT_TRUE(stats.mirroring());
    EXPECT_EQ(stats.playCount("/remote/p.flac"), 7);
    EXPECT_EQ(stats.playCount("/local.flac"), 0);
    EXPECT_TRUE(stats.isFavorite("/remote/f.flac"));
    // The local change before mirroring is on disk; nothing of the other computer is.
    const std::string before = readBytes(file);
    // The clock has not moved and flush() was not called, so mirror() itself wrote the pending
    // save before it swapped the contents.
    EXPECT_EQ(json::parse(before)["plays"], (json{{"/local.flac", 1}}));

    sent.clear();
    stats.recordPlay("/remote/p.flac");
    stats.toggleFavorite("/remote/g.flac");
    // The play raised the mirrored count from 7 to 8 here as well as going to the sink.
    EXPECT_EQ(stats.playCount("/remote/p.flac"), 8);
    EXPECT_EQ(sent.size(), 2u);
    // Both ways to a write are tried, a delay that has run out and a plain flush(), and the file
    // must keep the same bytes.
    settle(stats);
    stats.flush();
    EXPECT_EQ(readBytes(file), before);

    stats.setRemoteSink(nullptr);
    stats.stopMirroring();
    EXPECT_FALSE(stats.mirroring());
    EXPECT_EQ(stats.playCount("/local.flac"), 1);
    EXPECT_EQ(stats.playCount("/remote/p.flac"), 0);
    // Counting goes on from the local 1, and this save reaches the file again, which then holds 2.
    stats.recordPlay("/local.flac");
    settle(stats);
    EXPECT_EQ(readJson(file)["plays"], (json{{"/local.flac", 2}}));
}

TEST_F(PlayStatsTest, FlushAtQuitWritesThePendingSave) {
    {
        PlayStats stats(file, clock);
        stats.recordPlay("/a.flac");
        // The clock stands still, so the delay has not run out: flush() writes the pending save
        // all the same.
        stats.flush();
        EXPECT_EQ(readJson(file)["plays"], (json{{"/a.flac", 1}}));
        stats.toggleFavorite("/a.flac");
    }  // destroyed with a save pending
    EXPECT_EQ(readJson(file)["favorites"], json::array({"/a.flac"}));
}

TEST_F(PlayStatsTest, PathsThatAreNotUtf8DoNotStopTheSave) {
    PlayStats stats(file, clock);
    stats.recordPlay("/m/ok.flac");
    // The byte 0xff never occurs in UTF-8, so it cannot stand as it is in JSON text. One such path
    // must not cost the others their save.
    stats.recordPlay("/m/\xff.flac");
    settle(stats);
    EXPECT_EQ(readJson(file)["plays"]["/m/ok.flac"], 1);
}

TEST_F(PlayStatsTest, ReadersOnOtherThreadsSeeWholeChanges) {
    PlayStats stats(file, clock);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // The readers use stats and stop by reference, so they must be joined before the test ends;
    // destroying a thread that is still joinable would also end the program.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            int64_t seen = 0;
            while (!stop) {
                const auto n = stats.playCount("/a.flac");
                // The count only grows in this test, so a smaller value than this thread has
                // already seen would mean it read an older state.
                if (n < seen) ADD_FAILURE() << "count went back";
                seen = n;
                // The results of these two calls are dropped; they are here to read the favorites
                // and the whole store while the other thread changes them.
                stats.isFavorite("/a.flac");
                stats.copyStore();
            }
        });
    for (int i = 0; i < 2000; ++i) {
        stats.recordPlay("/a.flac");
        stats.toggleFavorite("/a.flac");
    }
    // This has to come before the joins, or the readers would loop forever.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(stats.playCount("/a.flac"), 2000);
}

}  // namespace
}  // namespace quavel
