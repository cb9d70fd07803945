/*
 * Checks how a play queue is kept between runs. The tracks and the shuffle state go into
 * queue.json, the current index and position into the settings, and load joins the two again. A
 * fake source supplies the queue and counts how often it is copied. Saves happen at once or one
 * second after the last change; there is no timer, so a test moves a manual clock and asks
 * saveIfDue. Other cases turn remembering off, damage the file or store settings of the wrong
 * type.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Stores/QueueStore.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

Track track(int64_t id, double duration = 200) {
    Track t;
    t.id = id;
    t.path = "/music/a/" + std::to_string(id) + ".flac";
    t.title = "Título " + std::to_string(id);
    t.duration = duration;
    // Odd ids get a value and even ones keep the default, so a round trip of tracks 1 to 3 covers
    // both.
    if (id % 2) t.rgTrack = -6.5;
    return t;
}

struct Source : QueueSnapshotSource {
    QueueSnapshot state;
    // Mutable because queueSnapshot is const. The count shows how often the whole track list was
    // copied.
    mutable int snapshots = 0;
    QueueSnapshot queueSnapshot() const override {
        ++snapshots;
        return state;
    }
    std::pair<std::optional<int>, double> queuePoint() const override { return {state.index, state.position}; }
};

class QueueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir("queue");
        settings = std::make_unique<Settings>(dir + "/settings.json");
        store = std::make_unique<QueueStore>(dir + "/queue.json", *settings, clock);
        source.state.tracks = {track(1), track(2), track(3)};
        source.state.index = 1;
        source.state.position = 42.5;
    }
    bool fileExists() const { return std::filesystem::exists(dir + "/queue.json"); }

    std::string dir;
    ManualClock clock;
    // Declared before the store that is built on it, and so destroyed after it; the same goes for
    // the clock.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QueueStore> store;
    Source source;
};

TEST_F(QueueStoreTest, TracksWhoseNamesAreNotUtf8SurviveARestart) {
    source.state.tracks.clear();
    // The tracks share id 1 and differ only in their paths, which are what the test compares.
    for (const auto& name : test::kByteNames) source.state.tracks.emplace_back(track(1)).path = name;
    store->saveNow(source);
    const auto loaded = store->load();
    ASSERT_TRUE(loaded);
    std::vector<std::string> paths;
    for (const auto& t : loaded->tracks) paths.push_back(t.path);
    EXPECT_EQ(paths, test::kByteNames);
}

TEST_F(QueueStoreTest, RoundTripWithAndWithoutShuffle) {
    store->saveNow(source);
    auto json = test::readJson(dir + "/queue.json");
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["shuffle"], false);
    EXPECT_FALSE(json.contains("unshuffled"));
    // The index is kept in the settings, so changing it does not need the track list to be written
    // again.
    EXPECT_FALSE(json.contains("queueIndex"));
    EXPECT_EQ(store->load(), source.state);

    source.state.shuffle = true;
    source.state.unshuffled = std::vector<Track>{track(3), track(2), track(1)};
    // The first save stored index 1. Saving without an index has to remove that value, or the next
    // load would bring it back.
    source.state.index.reset();
    store->saveNow(source);
    json = test::readJson(dir + "/queue.json");
    EXPECT_EQ(json["unshuffled"].size(), 3u);
    EXPECT_FALSE(settings->value("queueIndex").has_value());
    EXPECT_EQ(settings->number("queuePosition"), 42.5);
    EXPECT_EQ(store->load(), source.state);
}

TEST_F(QueueStoreTest, EmptyQueueLoadsAsAnEmptySnapshot) {
    source.state = {};
    store->saveNow(source);
    EXPECT_EQ(test::readJson(dir + "/queue.json")["tracks"], nlohmann::json::array());
    auto loaded = store->load();
    // A saved empty queue is a result with no tracks, distinct from the nullopt that a missing key
    // or a damaged file gives.
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->tracks.empty());
}

TEST_F(QueueStoreTest, BurstOfChangesGivesOneWriteOneSecondAfterTheLast) {
    for (int i = 0; i < 3; ++i) {
        // Requests arrive at 0, 0.2 and 0.4 seconds. Each one restarts the wait, so the save is
        // due at 1.4. The check at 1.3 must find nothing, and the one at 1.45 must save.
        store->saveQueueSoon(source);
        clock.advance(0.2);
    }
    clock.advance(0.7);  // 0.9 s after the third
    EXPECT_FALSE(store->saveIfDue());
    EXPECT_EQ(store->writer().writes(), 0u);
    clock.advance(0.15);
    EXPECT_TRUE(store->saveIfDue());
    store->waitForDisk();
    EXPECT_EQ(store->writer().writes(), 1u);
    // Three requests cost one copy of the queue.
    EXPECT_EQ(source.snapshots, 1);
}

TEST_F(QueueStoreTest, SaveNowReplacesThePendingSaveAndForgetDropsIt) {
    store->saveQueueSoon(source);
    store->saveNow(source);
    clock.advance(2);
    EXPECT_FALSE(store->saveIfDue());
    // Checked without waitForDisk: saveNow returns once its write is done.
    EXPECT_EQ(store->writer().writes(), 1u);

    store->saveQueueSoon(source);
    store->forget(source);
    clock.advance(2);
    EXPECT_FALSE(store->saveIfDue());
    EXPECT_EQ(store->writer().writes(), 1u);
}

TEST_F(QueueStoreTest, RememberingOffClearsEverythingAndStoresNothing) {
    store->saveNow(source);
    ASSERT_TRUE(fileExists());
    settings->set("rememberQueue", false);
    // With remembering off, a save turns into a removal of the file and of both settings.
    store->saveNow(source);
    EXPECT_FALSE(fileExists());
    EXPECT_FALSE(settings->value("queueIndex").has_value());
    EXPECT_FALSE(settings->value("queuePosition").has_value());
    store->savePosition(source);
    EXPECT_FALSE(settings->value("queuePosition").has_value());

    settings->set("rememberQueue", "no");  // not a Boolean: remembering is on
    EXPECT_TRUE(store->enabled());
}

// A long queue's debounced save is still being written when remembering is
// turned off: the file must not come back after it was removed.
TEST_F(QueueStoreTest, ClearingWaitsForAWriteUnderWay) {
    for (int i = 0; i < 50'000; ++i) source.state.tracks.push_back(track(i + 10));
    store->saveQueueSoon(source);
    clock.advance(1.1);
    ASSERT_TRUE(store->saveIfDue());  // handed to the writer, not waited for
    store->clear();
    // Lets a late write reach the disk before the check, which could otherwise pass too early.
    store->waitForDisk();
    EXPECT_FALSE(fileExists());
}

TEST_F(QueueStoreTest, DecodingAcceptsOtherVersionsAndRejectsMissingKeys) {
    const std::string t = trackToJson(track(7)).dump();
    struct Case { std::string text; bool loads; };
    // The version has to be present, but 2 loads as well as 1. One broken track refuses the whole
    // queue.
    const Case cases[] = {
        {R"({"version":2,"tracks":[)" + t + R"(],"shuffle":true,"unshuffled":[)" + t + "]}", true},
        {R"({"version":1,"tracks":[)" + t + "]}", false},                     // no shuffle
        {R"({"tracks":[],"shuffle":false})", false},                          // no version
        {R"({"version":1,"tracks":[{"id":1}],"shuffle":false})", false},      // a broken track
        {R"({"version":1,"tracks":[],"shuffle":fa)", false},                  // cut short
    };
    for (const Case& c : cases) {
        test::writeBytes(dir + "/queue.json", c.text);
        EXPECT_EQ(store->load().has_value(), c.loads) << c.text;
    }
}

TEST_F(QueueStoreTest, ACorruptFileIsMovedAsideBeforeTheNextSave) {
    test::writeBytes(dir + "/queue.json", "{\"version\":1,\"tra");
    // load itself moves the damaged file away, so the copy is already there before saveNow writes
    // a new one.
    EXPECT_FALSE(store->load().has_value());
    const auto aside = test::movedAside(dir + "/queue.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readBytes(aside[0]), "{\"version\":1,\"tra");
    store->saveNow(source);
    EXPECT_EQ(store->load()->tracks.size(), 3u);
}

TEST_F(QueueStoreTest, IndexMustBeAStoredInteger) {
    store->saveNow(source);
    struct Case { nlohmann::json stored; std::optional<int> want; };
    // 2.5 is not rounded and "2" is not parsed. Both leave the index unset, while the rest of the
    // queue still loads.
    const Case cases[] = {{2, 2}, {2.5, std::nullopt}, {"2", std::nullopt}, {nullptr, std::nullopt}};
    for (const Case& c : cases) {
        settings->set("queueIndex", c.stored);
        EXPECT_EQ(store->load()->index, c.want) << c.stored.dump();
    }
    settings->remove("queuePosition");
    EXPECT_EQ(store->load()->position, 0);
}

}  // namespace
}  // namespace quavel
