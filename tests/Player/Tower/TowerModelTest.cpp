/*
 * Tests the tower model against a scripted deck, virtual timers and a settings file in a temporary
 * directory. The model keeps its disc, tape, input and switches in the settings, so building a
 * second model on the same file shows what was persisted. Who owns the queue is worked out by
 * comparing the deck's queue with the tracks of the inserted disc and tape, and the input, play
 * and insert tests all depend on that answer. The deck's log shows which playback commands the
 * model issued.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Settings.h"
#include "Player/Tower/TowerModel.h"
#include "TowerFakes.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::towerTrack;

class TowerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir("tower");
        settings = std::make_unique<Settings>(dir + "/settings.json");
        timers = std::make_shared<test::FakeTowerTimers>();
        // The disc in album order: the sort must put disc 1 track 2 before disc 2 track 1,
        // and order tracks with the same numbers by title.
        deck.albums["alb"] = {towerTrack("/d2t1", 2, 1, "x"), towerTrack("/d1t2", 1, 2, "b"),
                              towerTrack("/d1t2a", 1, 2, "a")};
        // The expected order is written out by hand, so ownership and playback are checked against
        // it and not against the model's own sorting.
        disc = {towerTrack("/d1t2a", 1, 2, "a"), towerTrack("/d1t2", 1, 2, "b"), towerTrack("/d2t1", 2, 1, "x")};
        tape = {towerTrack("/t1", 0, 0, "t1"), towerTrack("/t2", 0, 0, "t2")};
        deck.playlists[tapeID.text()] = tape;
        library = {towerTrack("/lib", 0, 0, "lib")};
    }

    // Models made in one test share the settings and the timers, so a later one starts from
    // whatever an earlier one stored.
    std::unique_ptr<TowerModel> makeModel() { return std::make_unique<TowerModel>(*settings, timers); }
    // A model with the disc and the tape inserted and nothing logged.
    std::unique_ptr<TowerModel> loaded() {
        auto model = makeModel();
        model->insertDisc("alb", deck);
        model->insertTape(tapeID, deck);
        // Cleared so that tests can compare the log with only the commands they cause themselves.
        deck.log.clear();
        return model;
    }

    std::string dir;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<test::FakeTowerTimers> timers;
    test::FakeTowerDeck deck;
    Uuid tapeID = *Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    std::vector<Track> disc, tape, library;
};

TEST_F(TowerModelTest, FirstStartHasTheDefaults) {
    auto model = makeModel();
    EXPECT_TRUE(model->powerOn());
    EXPECT_EQ(model->input(), TowerInput::network);
    EXPECT_FALSE(model->cdAlbumID());
    EXPECT_FALSE(model->tapeListID());
    EXPECT_TRUE(model->peaksOn());
    EXPECT_FALSE(model->linkChannels());
    EXPECT_EQ(model->memorySlot(), 0);
    EXPECT_EQ(model->ownerNow(), TowerOwner::other);
    for (const auto& m : model->memories()) EXPECT_FALSE(m);
    EXPECT_EQ(settings->snapshot(), Json::object());  // reading writes nothing back
}

// How strict the reading is depends on the key. Power given as the text "false" and peaks given as
// 0 both stay on, while the link switch accepts 1 and "YES" as true. An input must be a number in
// range: 5 selects the DAC, but 9, -1 and the text "1" fall back to the network.
TEST_F(TowerModelTest, StoredValuesOfTheWrongShapeFallBack) {
    struct Case {
        const char* key;
        Json stored;
        std::function<bool(const TowerModel&)> expect;
    } cases[] = {
        {"tower.input", 9, [](auto& m) { return m.input() == TowerInput::network; }},
        {"tower.input", "1", [](auto& m) { return m.input() == TowerInput::network; }},
        {"tower.input", -1, [](auto& m) { return m.input() == TowerInput::network; }},
        {"tower.input", 5, [](auto& m) { return m.input() == TowerInput::dac; }},
        {"tower.power", "false", [](auto& m) { return m.powerOn(); }},
        {"tower.power", false, [](auto& m) { return !m.powerOn(); }},
        {"tower.peaks", 0, [](auto& m) { return m.peaksOn(); }},
        {"tower.link", 1, [](auto& m) { return m.linkChannels(); }},
        {"tower.link", "YES", [](auto& m) { return m.linkChannels(); }},
        {"tower.link", "no", [](auto& m) { return !m.linkChannels(); }},
        {"tower.tapeList", "not-a-uuid", [](auto& m) { return !m.tapeListID(); }},
        {"tower.cdAlbum", 42, [](auto& m) { return !m.cdAlbumID(); }},
        {"tower.memories", "[]", [](auto& m) { return !m.memories()[0]; }},
        {"tower.memories", Json::array({nullptr, nullptr}), [](auto& m) { return !m.memories()[0]; }},
        {"tower.memories", Json::parse(R"([null, [[1,2],["x"]], null])"), [](auto& m) { return !m.memories()[1]; }},
        // A memory is two lists of ten finite gains within the faders' ±12 dB.
        {"tower.memories", Json::parse(R"([[[100,100,100],[100]], null, null])"), [](auto& m) { return !m.memories()[0]; }},
        {"tower.memories", Json::parse(R"([null, [[1,2],[3,4]], null])"), [](auto& m) { return !m.memories()[1]; }},
        {"tower.memories", Json::parse(R"([null, null, [[0,0,0,0,0,0,0,0,0,0]]])"), [](auto& m) { return !m.memories()[2]; }},
        {"tower.memories", Json::parse(R"([[[0,0,0,0,0,0,0,0,0,12.5],[0,0,0,0,0,0,0,0,0,0]], null, null])"),
         [](auto& m) { return !m.memories()[0]; }},
        {"tower.memories", Json::parse(R"([[[0,0,0,0,0,0,0,0,0,0],[0,0,0,0,0,0,0,0,0,0],[0]], null, null])"),
         [](auto& m) { return !m.memories()[0]; }},
        {"tower.memories", Json::parse(R"([null, [[1,2,3,4,5,6,7,8,9,12],[-12,0,0,0,0,0,0,0,0,-1.5]], [[1]]])"),
         [](auto& m) {
             // Slots are checked one by one: the valid middle memory is kept although its
             // neighbours are null and malformed. Gains of exactly 12 and -12 are still allowed,
             // whereas 12.5 in an earlier row rejects its memory.
             return m.memories()[1] == TowerModel::Memory{{1, 2, 3, 4, 5, 6, 7, 8, 9, 12}, {-12, 0, 0, 0, 0, 0, 0, 0, 0, -1.5}} &&
                    !m.memories()[0] && !m.memories()[2];
         }},
    };
    for (const auto& c : cases) {
        settings->set(c.key, c.stored);
        // A new model is built for each row, after the value is stored, so the value is met as it
        // would be at start-up.
        EXPECT_TRUE(c.expect(*makeModel())) << c.key << " = " << c.stored.dump();
        // Removed so that the next row sees the defaults for every key except its own.
        settings->remove(c.key);
    }
}

TEST_F(TowerModelTest, PersistedFieldsSurviveANewModel) {
    {
        auto model = loaded();
        model->setPowerOn(false);
        model->setInput(TowerInput::aux);
        model->setPeaksOn(false);
        model->setLinkChannels(true);
        model->setTapeType(2);  // not persisted
    }
    // The id was parsed from lower case but is stored in upper case, so anything comparing the raw
    // setting has to expect that form.
    EXPECT_EQ(settings->string("tower.tapeList"), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // The input is stored as its index, here 4 for aux. Reordering the inputs would change the
    // meaning of settings already saved.
    EXPECT_EQ(settings->integer("tower.input"), 4);
    auto model = makeModel();
    EXPECT_FALSE(model->powerOn());
    EXPECT_EQ(model->input(), TowerInput::aux);
    EXPECT_EQ(model->cdAlbumID(), "alb");
    EXPECT_EQ(model->tapeListID(), tapeID);
    EXPECT_FALSE(model->peaksOn());
    EXPECT_TRUE(model->linkChannels());
    EXPECT_EQ(model->tapeType(), 0);
}

// Ownership needs the whole queue to match in content and order. The same disc tracks in album
// order, or with one track added, belong to no tower source.
TEST_F(TowerModelTest, OwnerIsTheSourceWhoseTracksAreTheQueue) {
    struct Case {
        const char* name;
        std::vector<Track> queue;
        TowerOwner owner;
    } cases[] = {
        {"empty queue", {}, TowerOwner::other},
        {"disc sorted", disc, TowerOwner::cd},
        {"disc in album order", deck.albums["alb"], TowerOwner::other},
        {"tape", tape, TowerOwner::tape},
        {"library queue", library, TowerOwner::other},
        {"disc plus one", [&] { auto q = disc; q.push_back(library[0]); return q; }(), TowerOwner::other},
    };
    auto model = loaded();
    for (const auto& c : cases) {
        deck.queueTracks = c.queue;
        EXPECT_EQ(model->owner(deck), c.owner) << c.name;
    }
    deck.playlists[tapeID.text()] = disc;  // the tape holds the disc: the disc wins
    deck.queueTracks = disc;
    EXPECT_EQ(model->owner(deck), TowerOwner::cd);
    // The tape still holds the disc's tracks, so once the disc can't be found the same queue falls
    // through to the tape. The answer comes from the deck's present contents, not from a result
    // remembered at insertion.
    deck.albums.clear();  // a disc no longer in the library is no disc
    EXPECT_EQ(model->owner(deck), TowerOwner::tape);
}

// The DAC and network inputs accept a library queue, CD and tape accept only their own tracks, and
// phono, tuner and aux match nothing. A mismatch pauses the music but leaves the queue as it is.
TEST_F(TowerModelTest, SelectingAnInputPausesMusicThatDoesNotMatch) {
    struct Case {
        int index;
        std::vector<Track> queue;
        bool playing;
        bool pauses;
    } cases[] = {
        {0, library, true, true},   // phono never matches
        {2, disc, true, true},      // tuner
        {4, tape, true, true},      // aux
        {5, disc, true, true},      // DAC while the CD owns the queue
        {5, library, true, false},  // DAC while a library queue plays
        {6, library, true, false},
        {1, disc, true, false},
        {3, tape, true, false},
        {1, tape, true, true},
        {0, library, false, false},  // nothing playing: nothing to pause
        {42, library, true, false},  // out of range is NETWORK
    };
    auto model = loaded();
    for (const auto& c : cases) {
        deck.queueTracks = c.queue;
        deck.playing = c.playing;
        deck.log.clear();
        model->selectInput(c.index, deck);
        EXPECT_EQ(model->input(), towerInput(c.index));
        // The fake pauses by toggling, so a model that toggled without looking at the playing
        // state would log "resume" in the row where nothing plays.
        EXPECT_EQ(deck.log, c.pauses ? std::vector<std::string>{"pause"} : std::vector<std::string>{})
            << "index " << c.index;
    }
}

// Only a playing queue moves the input. Disc and tape queues select their own source and a library
// queue selects the network, except that the DAC is left selected because it accepts that queue
// too.
TEST_F(TowerModelTest, SyncInputFollowsWhatPlays) {
    struct Case {
        TowerInput from;
        std::vector<Track> queue;
        bool playing;
        TowerInput to;
    } cases[] = {
        {TowerInput::cd, library, true, TowerInput::network},
        {TowerInput::cd, library, false, TowerInput::cd},
        {TowerInput::phono, disc, true, TowerInput::cd},
        {TowerInput::network, tape, true, TowerInput::tape},
        {TowerInput::dac, library, true, TowerInput::dac},
        {TowerInput::tape, library, true, TowerInput::network},
    };
    auto model = loaded();
    for (const auto& c : cases) {
        model->setInput(c.from);
        deck.queueTracks = c.queue;
        deck.playing = c.playing;
        model->syncInput(deck);
        EXPECT_EQ(model->input(), c.to) << static_cast<int>(c.from);
    }
}

TEST_F(TowerModelTest, PlayDiscStartsResumesOrOpensTheChooser) {
    auto empty = makeModel();
    empty->playDisc(deck);
    EXPECT_TRUE(empty->cdPickerOpen());
    EXPECT_TRUE(deck.log.empty());
    // The input changes to CD even though there is no disc to play and only the chooser opens.
    EXPECT_EQ(empty->input(), TowerInput::cd);

    auto model = loaded();
    deck.queueTracks = library;
    deck.playing = true;
    model->playDisc(deck);  // another queue plays: replaced by the disc from its first track
    EXPECT_EQ(deck.log, std::vector<std::string>{"play@0"});
    // The model handed the deck the sorted disc, so the queue now matches and ownership passes to
    // the CD. The next two calls depend on this, because a queue owned by the disc is resumed and
    // not replaced.
    EXPECT_EQ(model->owner(deck), TowerOwner::cd);
    model->playDisc(deck);  // playing: no effect
    // This also checks the call above. Had that call paused the music, this toggle would resume
    // it, the last call would find it playing, and the final log would be empty.
    deck.togglePlay();      // pause
    deck.log.clear();
    model->playDisc(deck);  // paused: resumes without restarting
    EXPECT_EQ(deck.log, std::vector<std::string>{"resume"});
}

TEST_F(TowerModelTest, PlayTapeWithAStaleOrBadIdOpensTheChooser) {
    // Text that can't be parsed as an id counts as no tape, so pressing play opens the chooser
    // instead of failing.
    settings->set("tower.tapeList", "nonsense");
    auto model = makeModel();
    model->playTape(deck);
    EXPECT_TRUE(model->tapePickerOpen());
    model->insertTape(tapeID, deck);
    EXPECT_FALSE(model->tapePickerOpen());
    model->playTape(deck);
    EXPECT_EQ(deck.queueTracks.size(), tape.size());
    EXPECT_EQ(model->input(), TowerInput::tape);
}

// Any waiting queue is resumed, even one that belongs to the disc. The input moves from CD to the
// network, but the DAC is kept because it is also a valid input for a stream.
TEST_F(TowerModelTest, PlayStreamResumesOnlyAQueue) {
    auto model = loaded();
    model->setInput(TowerInput::cd);
    model->playStream(deck);
    EXPECT_EQ(model->input(), TowerInput::network);
    EXPECT_TRUE(deck.log.empty());  // empty queue: starts nothing

    model->setInput(TowerInput::dac);
    deck.queueTracks = disc;
    model->playStream(deck);
    EXPECT_EQ(model->input(), TowerInput::dac);
    EXPECT_EQ(deck.log, std::vector<std::string>{"resume"});
}

TEST_F(TowerModelTest, InsertingADiscStopsTheOldDiscAndStartsNothing) {
    auto model = loaded();
    // Makes the old disc the owner of the queue, which is the condition for the stop expected
    // below.
    model->playDisc(deck);
    deck.albums["new"] = library;
    deck.log.clear();
    // Ownership has to be judged against the old disc. The queue still holds its tracks, so after
    // the new id is in place it would no longer match and nothing would be stopped.
    model->insertDisc("new", deck);
    EXPECT_EQ(deck.log, std::vector<std::string>{"stop"});
    EXPECT_EQ(settings->string("tower.cdAlbum"), "new");

    deck.queueTracks = tape;  // a queue of another source keeps playing
    deck.playing = true;
    deck.log.clear();
    model->insertDisc("alb", deck);
    EXPECT_TRUE(deck.log.empty());
}

TEST_F(TowerModelTest, PowerOffWhilePlayingPausesOnce) {
    auto model = loaded();
    deck.queueTracks = library;
    deck.playing = true;
    model->togglePower(deck);
    EXPECT_FALSE(model->powerOn());
    EXPECT_FALSE(deck.playing);
    // The queue is still loaded and paused, so a toggle sent on power-up would show as "resume"
    // after "pause" in the log.
    model->togglePower(deck);  // power on starts nothing
    EXPECT_TRUE(model->powerOn());
    EXPECT_EQ(deck.log, std::vector<std::string>{"pause"});
    EXPECT_EQ(settings->boolean("tower.power"), true);
}

TEST_F(TowerModelTest, RecordFlashLastsHalfASecond) {
    auto model = makeModel();
    model->flashRecord();
    EXPECT_TRUE(model->recFlash());
    // Stops 0.01 s before the deadline, so the flash is checked on both sides of the half second.
    timers->advance(0.49);
    EXPECT_TRUE(model->recFlash());
    timers->advance(0.01);
    EXPECT_FALSE(model->recFlash());
}

TEST_F(TowerModelTest, ANewerFlashKeepsItsFullTime) {
    auto model = makeModel();
    // Gives the device a tone before the first step, so that stepping starts from the flat preset.
    deck.chains["A"].tower = TowerTone{};
    model->stepPreset(+1, deck);  // PLANO -> ROCK
    timers->advance(0.5);
    model->stepPreset(+1, deck);  // ROCK -> POP
    // A name flash lasts 1.2 s. The first is due at 1.2 and the second, started at 0.5, at 1.7.
    // This call reaches 1.2, the next 1.69 with POP still shown, and the last 1.7, when it clears.
    // The first timer must therefore recognise that a newer flash has replaced its own.
    timers->advance(0.7);         // the first timer fires and leaves POP alone
    EXPECT_EQ(model->memoryFlash(), "POP");
    timers->advance(0.49);
    EXPECT_EQ(model->memoryFlash(), "POP");
    timers->advance(0.01);
    EXPECT_FALSE(model->memoryFlash());
}

TEST_F(TowerModelTest, ATimerAfterTheModelIsGoneDoesNothing) {
    auto model = makeModel();
    model->flashRecord();
    model->recallNextMemory(deck);
    // The timers belong to the fixture too and outlive the model, and the fake has no way to
    // cancel a callback. Those still pending will run, so they must notice that the model is gone
    // before touching it.
    model.reset();
    // Two seconds is beyond both the 0.5 s record flash and the 1.2 s name flash.
    timers->advance(2);
    EXPECT_TRUE(timers->pending.empty());
}

}  // namespace
}  // namespace quavel
