/*
 * Drives a Player inside a harness and compares the commands it sends, and the queue it keeps,
 * with what each call should produce. One fixture runs its cases twice, once with the engine as
 * output and once with a recording renderer installed; the other uses the engine and looks mainly
 * at the order of track ids. The usual path is to fill the queue with play(), feed status ticks
 * that name the current entry, wipe the recorded commands, then make the call under test. That
 * order matters, because the ticks stand for what the output reports back and the wipe leaves just
 * the tested call's commands. Command lists are compared whole, so a surplus command fails as
 * surely as a missing one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PlayerHarness.h"

namespace quavel {
namespace {

using test::PlayerHarness;
using test::RecordingRenderer;
using C = CoreCommand;

// Where the commands went: the engine, or a renderer installed before the case.
enum class Output { engine, renderer };

// The parameter picks the output in SetUp(). The renderer pointer stays null in the engine run,
// and the helpers and tests use that null to tell the two runs apart.
class TransportTest : public ::testing::TestWithParam<Output> {
protected:
    void SetUp() override {
        // The harness is started before the renderer goes in, so the renderer run also covers the
        // switch away from a started engine.
        h.start();
        if (GetParam() == Output::renderer) {
            renderer = std::make_shared<RecordingRenderer>();
            h.player->setRenderer(renderer);
        }
    }
    // Returns a copy, so a later forget() can't change a list already taken.
    std::vector<CoreCommand> sent() const {
        return renderer ? renderer->commands() : h.engine->commands;
    }
    void forget() {
        // Drops every recorded renderer call, queue changes and volumes included, not just the
        // commands.
        if (renderer) renderer->calls.clear();
        // Cleared in the renderer run too, because CommandTable then checks that the engine got no
        // command at all.
        h.engine->commands.clear();
    }
    // A queue of n entries with entry `index` loaded at `position`.
    void setUp(int n, std::optional<int> index, double position, bool playing = true, bool paused = false) {
        // Replaces whatever queue the previous case left and starts at entry 0; the ticks below
        // then move the current entry to the wanted one.
        h.player->play(test::numberedTracks(n), 0);
        CoreStatus s;
        s.index = index;
        s.position = position;
        // Without an index the status can't claim to be playing, so a case with nullopt is stopped
        // whatever its flag says.
        s.playing = playing && index.has_value();
        s.paused = paused;
        h.tick(s);
        h.tick(s);  // a second tick: the command flags of play() are spent
        forget();
    }

    PlayerHarness h;
    std::shared_ptr<RecordingRenderer> renderer;
};

TEST_P(TransportTest, CommandTable) {
    // One row is a starting state, one call and the exact commands it must send. An empty want
    // means that the call sends nothing.
    struct Case {
        const char* name;
        int n;
        std::optional<int> index;
        double position;
        bool playing;
        bool paused;
        RepeatMode repeat;
        std::function<void(Player&)> act;
        std::vector<CoreCommand> want;
    };
    // Removal rows show the index arithmetic. With entry 5 current, removing 1 and 2 shifts it to
    // 3, so play(3, 10) keeps the position. With {-3, 1, 99} just offset 1 lies in the queue of 6,
    // so 5 becomes 4. Removing an entry after the current one shifts nothing and sends nothing.
    // The rows at 3.1 s and 2.9 s sit on either side of the 3 s limit where previous() changes
    // from going back to restarting.
    const std::vector<Case> cases = {
        {"previous after 3 s restarts", 6, 4, 3.1, true, false, RepeatMode::off, [](Player& p) { p.previous(); }, {C::seek(0)}},
        {"previous before 3 s goes back", 6, 4, 2.9, true, false, RepeatMode::off, [](Player& p) { p.previous(); }, {C::play(3, 0)}},
        {"previous on the first entry restarts", 6, 0, 1, true, false, RepeatMode::off, [](Player& p) { p.previous(); }, {C::seek(0)}},
        {"previous without a current entry", 6, std::nullopt, 0, false, false, RepeatMode::off, [](Player& p) { p.previous(); }, {}},
        {"next", 6, 2, 10, true, false, RepeatMode::off, [](Player& p) { p.next(); }, {C::play(3, 0)}},
        {"next on the last, repeat off", 6, 5, 10, true, false, RepeatMode::off, [](Player& p) { p.next(); }, {}},
        {"next on the last, repeat all", 6, 5, 10, true, false, RepeatMode::all, [](Player& p) { p.next(); }, {C::play(0, 0)}},
        {"next on the last, repeat one", 6, 5, 10, true, false, RepeatMode::one, [](Player& p) { p.next(); }, {C::play(0, 0)}},
        {"next without a current entry", 6, std::nullopt, 0, false, false, RepeatMode::all, [](Player& p) { p.next(); }, {}},
        {"toggle pauses", 3, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::pause(true)}},
        {"toggle resumes", 3, 1, 10, true, true, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::pause(false)}},
        {"toggle after stop plays the entry from 0", 3, 2, 0, false, false, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::play(2, 0)}},
        {"toggle after a stop at a position goes on from there", 3, 2, 20, false, false, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::play(2, 20)}},
        {"toggle after a stop at a track's end starts it over", 3, 2, 179.8, false, false, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::play(2, 0)}},
        {"toggle with nothing current plays entry 0", 3, std::nullopt, 0, false, false, RepeatMode::off, [](Player& p) { p.togglePlay(); }, {C::play(0, 0)}},
        {"stop", 3, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.stop(); }, {C::stop()}},
        {"seek while playing", 3, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.seek(42); }, {C::seek(42)}},
        {"seek to no number", 3, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.seek(std::nan("")); }, {}},
        {"jump", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.jump(4); }, {C::play(4, 0)}},
        {"jump past the end", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.jump(5); }, {}},
        {"jump below 0", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.jump(-1); }, {}},
        {"play an empty list", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.play({}, 0); }, {}},
        {"play past the list", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.play(test::numberedTracks(2), 2); }, {}},
        {"play a list", 5, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.play(test::numberedTracks(2), 1); }, {C::play(1, 0)}},
        {"remove the current entry", 6, 3, 10, true, false, RepeatMode::off, [](Player& p) { p.removeFromQueue({1, 3}); }, {}},
        {"remove before the current entry", 6, 5, 10, true, false, RepeatMode::off, [](Player& p) { p.removeFromQueue({1, 2}); }, {C::play(3, 10)}},
        {"remove after the current entry", 6, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.removeFromQueue({4}); }, {}},
        {"remove offsets outside the queue", 6, 5, 10, true, false, RepeatMode::off, [](Player& p) { p.removeFromQueue({-3, 1, 99}); }, {C::play(4, 10)}},
        {"clear", 4, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.clearQueue(); }, {C::stop()}},
        {"play next while playing", 4, 1, 10, true, false, RepeatMode::off, [](Player& p) { p.playNext(test::numberedTracks(1)); }, {}},
        {"play next while stopped", 4, 1, 0, false, false, RepeatMode::off, [](Player& p) { p.playNext(test::numberedTracks(1)); }, {C::play(2, 0)}},
        {"enqueue into a stopped queue", 4, 1, 0, false, false, RepeatMode::off, [](Player& p) { p.enqueue(test::numberedTracks(1)); }, {}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        setUp(c.n, c.index, c.position, c.playing, c.paused);
        // Set for every row because the player is reused and would otherwise keep the previous
        // row's mode. It comes after forget(), so a command sent by the mode change itself would
        // show up in the comparison.
        h.player->setRepeatMode(c.repeat);
        c.act(*h.player);
        EXPECT_EQ(sent(), c.want);
        // With a renderer installed the engine must stay silent, or two outputs would act on one
        // call.
        if (renderer) { EXPECT_TRUE(h.engine->commands.empty()); }
    }
}

// A play command carries just an index, so the output must hold the new queue first or it would
// resolve that index against the old one.
TEST_P(TransportTest, EveryQueueChangeReachesTheOutputBeforeItsCommand) {
    h.player->play(test::numberedTracks(3), 1);
    if (renderer) {
        // ASSERT stops the test here, before calls[0] and calls[1] are read from a list that may
        // be too short.
        ASSERT_GE(renderer->calls.size(), 2u);
        // get_if gives null when the first call is of another kind, which the next assertion turns
        // into a failure instead of a null dereference.
        auto* q = std::get_if<RecordingRenderer::SetQueue>(&renderer->calls[0]);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->queue.size(), 3u);
        // The second call must be the command itself, with nothing recorded between it and the
        // queue.
        EXPECT_TRUE(std::holds_alternative<RecordingRenderer::Handle>(renderer->calls[1]));
    }
    EXPECT_EQ(h.engine->queue.size(), 3u);  // the engine always has the queue
}

// The lambda gives the runs readable names, Engine and Renderer, in place of numeric suffixes.
INSTANTIATE_TEST_SUITE_P(Outputs, TransportTest, ::testing::Values(Output::engine, Output::renderer),
                         [](const auto& info) { return info.param == Output::engine ? "Engine" : "Renderer"; });

// Tests on the queue's content and order, with the engine as output.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }
    // Makes an entry current by reporting it in two ticks, as setUp() does above, then drops the
    // commands. Needs a queue that already holds that index.
    void at(int index, double position = 30, bool playing = true) {
        CoreStatus s = PlayerHarness::playing(index, position);
        s.playing = playing;
        h.tick(s);
        h.tick(s);
        h.engine->commands.clear();
    }
    // Numbered tracks have ids from 1 in queue order, so entry i starts out with id i + 1.
    std::vector<int64_t> ids() const {
        std::vector<int64_t> out;
        for (const Track& t : h.player->queue()) out.push_back(t.id);
        return out;
    }
    PlayerHarness h;
};

TEST_F(QueueTest, ShuffleKeepsThePlayedPartAndRestoresTheOrder) {
    h.player->play(test::numberedTracks(10), 0);
    at(3);
    h.random.fallback = 0.0;
    h.player->toggleShuffle();
    EXPECT_TRUE(h.player->shuffle());
    auto shuffled = ids();
    // Entry 3 is current, so entries 0 to 3 (ids 1 to 4) count as played and must keep their
    // places.
    EXPECT_EQ(std::vector<int64_t>(shuffled.begin(), shuffled.begin() + 4), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_NE(shuffled, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::vector<int64_t> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    // Sorting shows that shuffling lost and doubled no track.
    EXPECT_EQ(sorted, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(h.engine->commands.empty());
    EXPECT_EQ(h.engine->queue.size(), 10u);

    // Off while entry 3 still plays: order back, nothing sent.
    h.player->toggleShuffle();
    EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(h.engine->commands.empty());

    // Off while a reordered track plays: one play at its restored index.
    h.player->toggleShuffle();
    // Moves into the shuffled part, so the playing track may have a different index once the order
    // is restored.
    at(6, 42);
    const int64_t playingId = h.player->queue()[6].id;
    h.player->toggleShuffle();
    // Ids start at 1, so the restored index is the id less one: id 9 belongs at index 8.
    const int restored = int(playingId - 1);
    // The shuffle may have left this track where it was. Then its index doesn't change and no
    // command is due.
    if (restored == 6) {
        EXPECT_TRUE(h.engine->commands.empty());
    } else {
        EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(restored, 42)}));
    }
}

TEST_F(QueueTest, ShuffleWithOneEntryOnlyFlipsAndLaterSwitchesOffWithoutReordering) {
    h.player->play(test::numberedTracks(1), 0);
    at(0);
    h.player->toggleShuffle();
    EXPECT_TRUE(h.player->shuffle());
    // With one entry there is no order to remember, so unshuffled() stays empty. Switching off
    // then has nothing to restore and leaves the entries added later as they are.
    EXPECT_FALSE(h.player->unshuffled().has_value());
    h.player->enqueue(test::numberedTracks(5));
    const auto before = ids();
    h.player->toggleShuffle();
    EXPECT_FALSE(h.player->shuffle());
    EXPECT_EQ(ids(), before);
}

TEST_F(QueueTest, EntriesAddedWhileShuffledStayAtTheEndWhenShuffleGoesOff) {
    h.player->play(test::numberedTracks(5), 0);
    at(0);
    h.player->toggleShuffle();
    auto extra = test::numberedTracks(7);
    // Elements 5 and 6 have ids 6 and 7, which continue the first five without a clash.
    h.player->enqueue({extra[5]});
    h.player->appendFromRadio({extra[6]});
    h.player->toggleShuffle();
    EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(QueueTest, PlayNextAndRemovalWhileShuffledSurviveShuffleOff) {
    h.player->play(test::numberedTracks(8), 0);
    at(2);
    h.random.fallback = 0.5;
    h.player->toggleShuffle();
    const auto shuffled = ids();
    Track extra = test::makeTrack(100, "X", "Y");
    h.player->playNext({extra});
    // Entry 2 is current, so the inserted track lands at 3 and pushes the rest back by one.
    EXPECT_EQ(ids()[3], 100);
    const int64_t removed = shuffled[5];
    h.player->removeFromQueue({6});  // entry 5 of the shuffled order moved to 6
    h.player->toggleShuffle();
    std::vector<int64_t> want = {1, 2, 3, 100, 4, 5, 6, 7, 8};
    // The removed id comes from the shuffled part, so it is one of 4 to 8 and find() has a match
    // to erase. Track 100 must follow id 3, the entry it was inserted after.
    want.erase(std::find(want.begin(), want.end(), removed));
    EXPECT_EQ(ids(), want);
}

TEST_F(QueueTest, EnqueueStartsOnlyAnEmptyStoppedQueue) {
    // Nothing has been played, so the queue is empty and stopped. The table's row for a stopped
    // queue with entries expects no command.
    h.player->enqueue(test::numberedTracks(2));
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(0, 0)}));
}

TEST_F(QueueTest, ClearUpcomingOnTheLastEntryChangesNothing) {
    h.player->play(test::numberedTracks(4), 0);
    at(3);
    h.player->toggleShuffle();
    h.player->clearUpcoming();
    // Nothing follows entry 3 of 4, so the call must not drop the shuffle state as a side effect.
    EXPECT_TRUE(h.player->shuffle());
    EXPECT_EQ(h.player->queue().size(), 4u);
    at(1);
    h.player->clearUpcoming();
    // Here entries 2 and 3 are removed, and shuffle goes off along with them.
    EXPECT_FALSE(h.player->shuffle());
    EXPECT_EQ(h.player->queue().size(), 2u);
}

TEST_F(QueueTest, StopKeepsTheQueue) {
    h.player->play(test::numberedTracks(4), 0);
    at(2);
    h.player->stop();
    EXPECT_EQ(h.player->queue().size(), 4u);
    h.player->clearQueue();
    EXPECT_TRUE(h.player->queue().empty());
    // Clearing must reach the engine's copy of the queue as well as the player's.
    EXPECT_TRUE(h.engine->queue.empty());
}

}  // namespace
}  // namespace quavel
