// The play queue alone: a recording output, the published status set by hand,
// and a queue store in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Player/PlayQueue.h"
#include "Player/PlaybackState.h"
#include "PlayerFakes.h"
#include "Stores/QueueStore.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using C = CoreCommand;

// Stands in for the engine side of the queue: it carries nothing out, it only records the commands
// and track lists it is given and counts the two notifications. A test therefore has to publish by
// hand whatever status the output would have reached.
class RecordingOutput : public PlayQueue::Output {
public:
    std::vector<CoreCommand> commands;
    // One entry per handover, each a full copy, so a later change to the queue does not alter what
    // an earlier handover shows.
    std::vector<std::vector<Track>> handedOver;
    int changes = 0;
    int resumeMoves = 0;
    // The answer to outputStill(). It does not follow the recorded commands: a play() sent here
    // leaves it as it was.
    bool still = true;

    void queueChanged() override { ++changes; }
    void resumeMoved() override { ++resumeMoves; }
    void handOver(const std::vector<Track>& tracks) override { handedOver.push_back(tracks); }
    void send(const CoreCommand& command) override { commands.push_back(command); }
    bool outputStill() const override { return still; }
};

// Joins a real queue, store and settings file to the recording output. The queue learns what is
// playing only from `live`, so tests call status() before the action that depends on it.
class PlayQueueTest : public ::testing::Test {
protected:
    PlayQueueTest()
        : dir(test::makeTempDir("playqueue")),
          settings(dir + "/settings.json"),
          store(dir + "/queue.json", settings, clock),
          queue(std::make_unique<PlayQueue>(output, live, store, random)) {}

    // The output reports entry `index` (or none) at `position`.
    void status(std::optional<int> index, double position = 0, bool playing = true) {
        CoreStatus s;
        s.index = index;
        s.position = position;
        // With no entry loaded the status cannot say playing, whatever the caller passed;
        // status(std::nullopt) alone is thus a stopped, empty output.
        s.playing = playing && index.has_value();
        live.publish(s);
    }
    // Track ids in the queue's present order, which is the shuffled one while shuffle is on.
    std::vector<int64_t> ids() const {
        std::vector<int64_t> out;
        for (const Track& t : queue->tracks()) out.push_back(t.id);
        return out;
    }
    // Drops what the set-up sent, so that a test sees only its own action. The counters `changes`
    // and `resumeMoves` run on, so they have to be compared with a value taken beforehand.
    void forget() {
        output.commands.clear();
        output.handedOver.clear();
    }

    std::string dir;
    ManualClock clock;
    test::ScriptedRandom random;
    Settings settings;
    QueueStore store;
    RecordingOutput output;
    PlaybackState live;
    // Declared last because members are built in declaration order and the queue is constructed
    // from the ones above. It is held by pointer so that a test can replace it over the same
    // store, as a restart would.
    std::unique_ptr<PlayQueue> queue;
};

// Runs one action per row on a five-track queue and checks both the commands sent and the resume
// point left behind. An action on a stopped queue may send nothing and still move the resume
// point.
TEST_F(PlayQueueTest, Jumps) {
    struct Case {
        const char* name;
        std::optional<int> index;  // the output's entry; none: nothing loaded
        double position;
        bool playing;
        // Entry and seconds where a stopped queue would go on; none while the output itself holds
        // the position.
        std::optional<std::pair<int, double>> resume;
        RepeatMode repeat;
        std::function<void(PlayQueue&)> act;
        std::vector<CoreCommand> want;
        std::optional<std::pair<int, double>> resumeAfter;
    };
    using R = std::optional<std::pair<int, double>>;
    const R none;
    // The three-second rule of previous(), by example: on entry 3 at 3.5 s it sends seek(0), at 2
    // s it sends play(2, 0). With a resume point at {3, 1} nothing is sent and the point becomes
    // {2, 0}.
    const std::vector<Case> cases = {
        {"next", 2, 10, true, none, RepeatMode::off, [](PlayQueue& q) { q.next(); }, {C::play(3, 0)}, none},
        {"next on the last, repeat off", 4, 10, true, none, RepeatMode::off, [](PlayQueue& q) { q.next(); }, {}, none},
        {"next on the last, repeat all", 4, 10, true, none, RepeatMode::all, [](PlayQueue& q) { q.next(); }, {C::play(0, 0)}, none},
        {"next drops the resume point", 1, 0, false, R{{1, 50}}, RepeatMode::off, [](PlayQueue& q) { q.next(); }, {C::play(2, 0)}, none},
        {"previous after 3 s restarts", 3, 3.5, true, none, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {C::seek(0)}, none},
        {"previous within 3 s goes back", 3, 2, true, none, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {C::play(2, 0)}, none},
        {"previous with nothing loaded", std::nullopt, 0, false, none, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {}, none},
        {"previous moves a resume point back", 3, 1, false, R{{3, 1}}, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {}, R{{2, 0}}},
        {"previous rewinds a resume point past 3 s", 3, 40, false, R{{3, 40}}, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {}, R{{3, 0}}},
        {"previous keeps a resume point on entry 0", 0, 1, false, R{{0, 1}}, RepeatMode::off, [](PlayQueue& q) { q.previous(); }, {}, R{{0, 0}}},
        {"jump", 1, 10, true, none, RepeatMode::off, [](PlayQueue& q) { q.jump(4); }, {C::play(4, 0)}, none},
        {"jump past the end", 1, 10, true, none, RepeatMode::off, [](PlayQueue& q) { q.jump(5); }, {}, none},
        {"toggle plays from the resume point", 2, 0, false, R{{2, 33}}, RepeatMode::off, [](PlayQueue& q) { q.togglePlay(); }, {C::play(2, 33)}, R{{2, 33}}},
        {"toggle pauses", 2, 5, true, none, RepeatMode::off, [](PlayQueue& q) { q.togglePlay(); }, {C::pause(true)}, none},
        {"seek while stopped moves the resume point", 2, 0, false, R{{2, 33}}, RepeatMode::off, [](PlayQueue& q) { q.seek(-4); }, {}, R{{2, 0}}},
        {"seek while playing goes to the output", 2, 5, true, none, RepeatMode::off, [](PlayQueue& q) { q.seek(60); }, {C::seek(60)}, none},
        {"play at an entry", 2, 5, true, R{{2, 5}}, RepeatMode::off, [](PlayQueue& q) { q.play(test::numberedTracks(3), 2); }, {C::play(2, 0)}, none},
        {"play at no entry", 2, 5, true, R{{2, 5}}, RepeatMode::off, [](PlayQueue& q) { q.play(test::numberedTracks(3), 3); }, {}, R{{2, 5}}},
        {"stop drops the resume point", 2, 0, false, R{{2, 5}}, RepeatMode::off, [](PlayQueue& q) { q.stop(); }, {C::stop()}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one queue, so each starts by replacing it. The status and resume point
        // have to be set after this, since play() drops the resume point and sends a command of
        // its own.
        queue->play(test::numberedTracks(5), 0);
        forget();
        status(c.index, c.position, c.playing);
        queue->setResumePoint(c.resume);
        queue->setRepeat(c.repeat);
        c.act(*queue);
        EXPECT_EQ(output.commands, c.want);
        EXPECT_EQ(queue->resumePoint(), c.resumeAfter);
    }
}

TEST_F(PlayQueueTest, EveryQueueChangeIsHandedOverBeforeItsCommand) {
    status(std::nullopt);
    queue->enqueue(test::numberedTracks(3));  // an empty, stopped queue starts
    ASSERT_EQ(output.handedOver.size(), 2u);  // the appended queue, then the queue play() starts
    EXPECT_EQ(output.handedOver.back().size(), 3u);
    EXPECT_EQ(output.commands, (std::vector<CoreCommand>{C::play(0, 0)}));
    EXPECT_TRUE(store.savePending());
}

TEST_F(PlayQueueTest, PlayNextJoinsTheShuffledOrderAfterTheCurrentEntry) {
    queue->play(test::numberedTracks(6), 0);
    // Entry 1, the track with id 2, is current. Shuffling keeps the entries up to it in place,
    // which is why the order below must still begin with 1, 2.
    status(1, 20);
    random.fallback = 0.0;  // each draw takes the first candidate after the current entry
    forget();
    queue->toggleShuffle();
    const auto shuffled = ids();
    ASSERT_EQ(std::vector<int64_t>(shuffled.begin(), shuffled.begin() + 2), (std::vector<int64_t>{1, 2}));
    // Makes sure the order really changed; otherwise the return to the unshuffled order below
    // would prove nothing.
    ASSERT_NE(shuffled, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));

    queue->playNext({test::makeTrack(100, "X", "Y")});
    EXPECT_EQ(ids()[2], 100);
    EXPECT_TRUE(output.commands.empty());  // it plays: nothing is started

    // The removed entry leaves both orders; the new one stays after entry 2.
    const int64_t removed = ids()[4];
    // remove() takes positions in the present order, not ids, so the id at position 4 is read
    // before the call.
    queue->remove({4});
    queue->toggleShuffle();
    std::vector<int64_t> want = {1, 2, 100, 3, 4, 5, 6};
    want.erase(std::find(want.begin(), want.end(), removed));
    EXPECT_EQ(ids(), want);
}

// Tags saved for a queued file: its entries take them, in the shuffled order
// and in the order before shuffling, and the output gets the list with no
// command; the same tags again change nothing.
TEST_F(PlayQueueTest, EntriesOfARetaggedFileTakeItsNewTags) {
    queue->play(test::numberedTracks(4), 0);
    status(0, 20);
    random.fallback = 0.0;
    queue->toggleShuffle();
    forget();
    // A copy of a queued entry with the same id but a new title and mtime. Track 99, passed along
    // with it, is not in the queue and must not be added: the size stays 4.
    Track fixed = queue->tracks()[2];
    fixed.title = "Fixed";
    fixed.mtime += 1;
    const int changes = output.changes;
    queue->retag({fixed, test::makeTrack(99, "Not", "Queued")});
    EXPECT_EQ(queue->tracks()[2], fixed);
    ASSERT_TRUE(queue->unshuffled());
    // Exactly one match means the old entry was replaced, neither kept beside the new one nor
    // doubled.
    EXPECT_EQ(std::count(queue->unshuffled()->begin(), queue->unshuffled()->end(), fixed), 1);
    ASSERT_EQ(output.handedOver.size(), 1u);
    EXPECT_EQ(output.handedOver.back(), queue->tracks());
    EXPECT_TRUE(output.commands.empty());
    EXPECT_EQ(output.changes, changes + 1);
    EXPECT_EQ(ids().size(), 4u);

    queue->retag({fixed});
    EXPECT_EQ(output.handedOver.size(), 1u);
    EXPECT_EQ(output.changes, changes + 1);
}

TEST_F(PlayQueueTest, RemovalBeforeTheResumePointMovesIt) {
    queue->play(test::numberedTracks(6), 0);
    status(4, 0, false);
    queue->setResumePoint(std::pair{4, 12.0});
    // Positions 0 and 2 lie before the resume point at 4 and shift it by two, to 2; position 5
    // lies after it and does not count. The point still names the track with id 5, at the same 12
    // seconds.
    queue->remove({0, 2, 5});
    EXPECT_EQ(queue->resumePoint(), (std::pair{2, 12.0}));
    EXPECT_EQ(ids(), (std::vector<int64_t>{2, 4, 5}));
    EXPECT_EQ(output.commands.size(), 1u);  // only the play() above
}

// repeatEntry() compares two successive statuses and names the entry to play again, or none to
// leave the output alone.
TEST_F(PlayQueueTest, RepeatAfterThePoll) {
    struct Case {
        const char* name;
        RepeatMode repeat;
        CoreStatus prev;
        CoreStatus now;
        std::optional<int> want;
    };
    auto at = [](std::optional<int> index, bool playing) {
        CoreStatus s;
        s.index = index;
        s.playing = playing;
        return s;
    };
    // Stopped where it stood, its output waited for (a sound server that stopped).
    auto waiting = [&](int index) {
        CoreStatus s = at(index, false);
        s.awaitingDevice = true;
        return s;
    };
    // The queue has five tracks, so entry 4 is the last. Repeat all goes from there to 0, but a
    // stop on entry 2 is not the end of the queue and gives none.
    const std::vector<Case> cases = {
        {"one: moved on by itself", RepeatMode::one, at(1, true), at(2, true), 1},
        {"one: stopped at the end", RepeatMode::one, at(4, true), at(4, false), 4},
        {"all: stopped at the end", RepeatMode::all, at(4, true), at(std::nullopt, false), 0},
        {"all: stopped before the end", RepeatMode::all, at(2, true), at(2, false), std::nullopt},
        {"off: stopped at the end", RepeatMode::off, at(4, true), at(4, false), std::nullopt},
        {"one: still playing", RepeatMode::one, at(1, true), at(1, true), std::nullopt},
        {"one: the output waited for", RepeatMode::one, at(4, true), waiting(4), std::nullopt},
        {"all: the output waited for", RepeatMode::all, at(4, true), waiting(4), std::nullopt},
    };
    queue->play(test::numberedTracks(5), 0);
    // The poll spends play()'s flag once the output follows.
    queue->polled(at(std::nullopt, false), at(0, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue->setRepeat(c.repeat);
        EXPECT_EQ(queue->repeatEntry(c.prev, c.now), c.want);
    }
    // After a user's stop, the end of playback is no end of the queue.
    queue->setRepeat(RepeatMode::all);
    queue->stop();
    EXPECT_EQ(queue->repeatEntry(at(4, true), at(4, false)), std::nullopt);
    // After a user's skip, moving on is no reason to go back.
    queue->setRepeat(RepeatMode::one);
    // next() starts from the published entry, so that is set to 1 first. The step from 1 to 2
    // below is the same as in the first row, which gave 1; only the skip makes the answer none.
    status(1, 10);
    queue->next();
    EXPECT_EQ(queue->repeatEntry(at(1, true), at(2, true)), std::nullopt);
}

TEST_F(PlayQueueTest, RestoreResumesWhereTheSavedQueueStood) {
    queue->play(test::numberedTracks(4, 180), 0);
    random.fallback = 0.0;
    status(0, 0);
    queue->toggleShuffle();
    status(2, 95);
    queue->saveNow();
    const auto saved = ids();

    // The new queue starts without tracks and gets them back from the store through restore(), as
    // after a restart.
    queue = std::make_unique<PlayQueue>(output, live, store, random);
    forget();
    status(std::nullopt);
    queue->restore();
    EXPECT_EQ(ids(), saved);
    EXPECT_TRUE(queue->shuffle());
    EXPECT_EQ(queue->resumePoint(), (std::pair{2, 95.0}));
    // The output gets the restored list at once but no command, so nothing sounds until the user
    // asks for it.
    ASSERT_EQ(output.handedOver.size(), 1u);
    EXPECT_EQ(output.handedOver[0].size(), 4u);
    EXPECT_TRUE(output.commands.empty());

    // A track paused a second before its end comes back there; one that ran
    // out (within its last half second, or past its end) starts over.
    const std::pair<double, double> positions[] = {{179, 179}, {179.6, 0}, {180, 0}, {200, 0}};
    // Here `saved` is a position in seconds and hides the list of ids above. Each round saves from
    // the queue that the round before restored.
    for (const auto& [saved, resumed] : positions) {
        queue->setResumePoint(std::nullopt);  // playing again
        status(1, saved);
        queue->saveNow();
        queue = std::make_unique<PlayQueue>(output, live, store, random);
        queue->restore();
        EXPECT_EQ(queue->resumePoint(), (std::pair{1, resumed})) << saved;
    }
}

}  // namespace
}  // namespace quavel
