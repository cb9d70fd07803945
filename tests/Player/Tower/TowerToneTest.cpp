/*
 * Checks how a preset is recognised from a tone's two gain lists, and how the model's preset,
 * memory and flat actions rewrite the tone kept in a deck's chain. Tests put a tone into the fake
 * deck, pass that deck to the model, then read the result back through the deck's chain. The deck
 * holds one chain per device and counts writes, which shows when an action left the chain alone.
 * Memories come from the "tower.memories" setting, read when a model is built, so a test that
 * changes them needs a new model.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Settings.h"
#include "Player/Tower/TowerModel.h"
#include "Player/Tower/TowerPreset.h"
#include "Records/Loc.h"
#include "TowerFakes.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Returns a copy, so a test may shift single gains without changing the preset table. The index is
// not checked here and must be 0 to 10.
std::vector<double> gainsOf(int preset) { return TowerPreset::all()[static_cast<size_t>(preset)].gains; }

// Fields other than the two gain lists keep TowerTone's defaults.
TowerTone toneWith(std::vector<double> left, std::vector<double> right) {
    TowerTone tone;
    tone.left = std::move(left);
    tone.right = std::move(right);
    return tone;
}

TEST(TowerPresetTest, RecognisesOnlyTheSameCurveOnBothChannels) {
    auto nearRock = gainsOf(1);
    // Both channels get the same shifted list in the cases below, so the result rests on the
    // distance from the curve alone: 0.0005 still counts as preset 1, 0.002 does not.
    nearRock[3] += 0.0005;
    auto offRock = gainsOf(1);
    offRock[3] += 0.002;
    struct Case {
        const char* name;
        TowerTone tone;
        std::optional<int> match;
    } cases[] = {
        {"flat", TowerTone{}, 0},
        {"rock", toneWith(gainsOf(1), gainsOf(1)), 1},
        {"metal", toneWith(gainsOf(10), gainsOf(10)), 10},
        {"rock left only", toneWith(gainsOf(1), std::vector<double>(10, 0.0)), std::nullopt},
        {"within 0.001 dB", toneWith(nearRock, nearRock), 1},
        {"off by 0.002 dB", toneWith(offRock, offRock), std::nullopt},
        {"short lists compare their common part", toneWith({5, 4}, {5, 4}), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TowerPreset::matching(c.tone), c.match) << c.name;
}

TEST(TowerPresetTest, NamesTranslateExceptTheGenreWords) {
    EXPECT_EQ(TowerPreset::all().size(), 11u);
    EXPECT_EQ(TowerPreset::all()[0].name(), Loc::translate("PLANO"));
    EXPECT_EQ(TowerPreset::all()[6].name(), "HIP-HOP");
    // 14 lies past the table's 11 entries, so the name comes from the number held in the preset,
    // not from its place in the table, and needs no gains.
    EXPECT_EQ((TowerPreset{14, {}}.name()), "METAL");
}

class TowerToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<Settings>(test::makeTempDir("tone") + "/settings.json");
        timers = std::make_shared<test::FakeTowerTimers>();
        model = std::make_unique<TowerModel>(*settings, timers);
    }
    TowerTone tone() const { return towerTone(deck); }
    // Replaces the tower record in a copy of the current device's chain and writes the whole chain
    // back, so the modules stay. A test that counts writes afterwards sets chainWrites back to 0
    // first.
    void setTone(const TowerTone& t) {
        auto chain = deck.chain();
        chain.tower = t;
        deck.setChain(chain);
    }
    // The new model also starts without the old one's current slot and flash text.
    void setMemories(const Json& stored) {
        settings->set("tower.memories", stored);
        model = std::make_unique<TowerModel>(*settings, timers);
    }

    // Members are destroyed in reverse order, so the model goes before the timers and settings it
    // was built from.
    std::unique_ptr<Settings> settings;
    std::shared_ptr<test::FakeTowerTimers> timers;
    test::FakeTowerDeck deck;
    std::unique_ptr<TowerModel> model;
};

// Steps run round the 11 presets: 10 forward gives 0, and 0 back gives 10. A tone that matches no
// preset has no place to step from, so forward enters at 0 and back at 10. Rock on the left
// channel alone counts as unmatched and goes to 0, not 2.
TEST_F(TowerToneTest, PresetStepsWrapAndStartFromTheEnds) {
    auto unknown = std::vector<double>(10, 1.25);
    struct Case {
        const char* name;
        TowerTone from;
        int step;
        int to;
    } cases[] = {
        {"rock forward", toneWith(gainsOf(1), gainsOf(1)), +1, 2},
        {"metal forward", toneWith(gainsOf(10), gainsOf(10)), +1, 0},
        {"plano back", TowerTone{}, -1, 10},
        {"unknown forward", toneWith(unknown, unknown), +1, 0},
        {"unknown back", toneWith(unknown, unknown), -1, 10},
        {"rock left only forward", toneWith(gainsOf(1), std::vector<double>(10, 0.0)), +1, 0},
    };
    // One model serves all cases; the start of each step is the tone just set in the deck, not the
    // preset reached in the case before.
    for (const auto& c : cases) {
        setTone(c.from);
        model->stepPreset(c.step, deck);
        EXPECT_EQ(tone().left, gainsOf(c.to)) << c.name;
        EXPECT_EQ(tone().right, gainsOf(c.to)) << c.name;
        EXPECT_EQ(model->memoryFlash(), TowerPreset::all()[static_cast<size_t>(c.to)].name()) << c.name;
    }
}

TEST_F(TowerToneTest, PresetSwitchesTheEqualiserOnAndKeepsTheRest) {
    TowerTone t;
    t.eqOn = false;
    t.bass = 4;
    t.balance = -0.5;
    t.direct = true;
    setTone(t);
    model->stepPreset(+1, deck);
    EXPECT_TRUE(tone().eqOn);
    EXPECT_EQ(tone().bass, 4);
    EXPECT_EQ(tone().balance, -0.5);
    EXPECT_TRUE(tone().direct);
}

TEST_F(TowerToneTest, TheFirstEditCreatesTheRecordAndKeepsTheModules) {
    // Put straight into the deck's map, not through setChain, so the single write counted at the
    // end is the model's own.
    deck.chains["A"] = DSPChain::defaultChain();
    const auto modules = deck.chains["A"].modules;
    EXPECT_FALSE(deck.chain().tower);
    EXPECT_EQ(tone(), TowerTone{});
    model->stepPreset(+1, deck);  // no record: the default is flat, recognised as PLANO
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(deck.chain().tower);
    EXPECT_EQ(deck.chain().tower->left, gainsOf(1));
    EXPECT_EQ(deck.chain().modules, modules);
    EXPECT_EQ(deck.chainWrites, 1);
}

TEST_F(TowerToneTest, APresetOnOneDeviceLeavesTheOtherAlone) {
    model->stepPreset(+1, deck);
    deck.device = "B";
    EXPECT_FALSE(deck.chain().tower);
    // Device B has no record and so starts from flat: one step back gives 10. Had the model
    // carried over A's preset 1, it would give 0.
    model->stepPreset(-1, deck);
    EXPECT_EQ(tone().left, gainsOf(10));
    deck.device = "A";
    EXPECT_EQ(tone().left, gainsOf(1));
}

TEST_F(TowerToneTest, RecallCyclesTheFilledMemoriesAndKeepsTheSwitch) {
    setMemories(Json::array({Json::array({gainsOf(1), gainsOf(2)}), nullptr, Json::array({gainsOf(3), gainsOf(4)})}));
    TowerTone t;
    t.eqOn = false;
    setTone(t);
    // The search starts after slot 0, skips the empty slot 1 and takes slot 2, then wraps to 0.
    // The text shows the slot number plus one.
    const std::pair<int, const char*> expected[] = {{2, "M3"}, {0, "M1"}, {2, "M3"}};
    for (const auto& [slot, text] : expected) {
        model->recallNextMemory(deck);
        EXPECT_EQ(model->memorySlot(), slot);
        EXPECT_EQ(model->memoryFlash(), text);
        EXPECT_EQ(tone().left, model->memories()[static_cast<size_t>(slot)]->at(0));
        EXPECT_EQ(tone().right, model->memories()[static_cast<size_t>(slot)]->at(1));
        // Unlike a preset step, a recall does not switch the equaliser on.
        EXPECT_FALSE(tone().eqOn);
    }
}

TEST_F(TowerToneTest, OnlyM2FilledIsRecalledEveryTime) {
    setMemories(Json::array({nullptr, Json::array({gainsOf(5), gainsOf(6)}), nullptr}));
    // The second round starts on slot 1 itself, so the search must come all the way round to the
    // slot it left.
    for (int i = 0; i < 2; ++i) {
        model->recallNextMemory(deck);
        EXPECT_EQ(model->memorySlot(), 1);
        EXPECT_EQ(model->memoryFlash(), "M2");
        EXPECT_EQ(tone().left, gainsOf(5));
    }
}

TEST_F(TowerToneTest, HandEditedSlotsThatAreNotMemoriesReadEmptyAndChangeNothing) {
    // Short lists, one list, nothing, and gains the faders cannot show.
    setMemories(Json::parse(R"([[[100,100,100],[100]], [[7,8,7,8,7,8,7,8,7,8]], [[],[]]])"));
    model->recallNextMemory(deck);
    EXPECT_EQ(model->memoryFlash(), Loc::translate("VACÍO"));
    EXPECT_EQ(deck.chainWrites, 0);
    // Both lists have ten gains and the second is a valid flat curve, so -12.5 is the sole reason
    // for the slot to read as empty.
    setMemories(Json::array({Json::array({std::vector<double>(10, -12.5), gainsOf(0)}), nullptr, nullptr}));
    model->recallNextMemory(deck);
    EXPECT_EQ(model->memoryFlash(), Loc::translate("VACÍO"));
    EXPECT_EQ(deck.chainWrites, 0);
}

TEST_F(TowerToneTest, EmptyMemoriesFlashTheEmptyWordAndAHoldStoresIntoM1) {
    setTone(toneWith(gainsOf(3), gainsOf(4)));
    deck.chainWrites = 0;
    model->recallNextMemory(deck);
    EXPECT_EQ(model->memoryFlash(), Loc::translate("VACÍO"));
    EXPECT_EQ(deck.chainWrites, 0);
    // A recall that finds nothing leaves the current slot at 0, which is where the store below
    // puts the tone.
    EXPECT_EQ(model->memorySlot(), 0);

    model->storeMemory(deck);
    EXPECT_EQ(model->memoryFlash(), "M1 \u25AA");
    EXPECT_EQ(model->memories()[0], (TowerModel::Memory{gainsOf(3), gainsOf(4)}));
    const auto stored = settings->value("tower.memories");
    ASSERT_TRUE(stored);
    // The setting keeps one entry per slot, left gains before right, with null for an empty slot
    // so that later slots keep their positions.
    EXPECT_EQ(*stored, Json::array({Json::array({gainsOf(3), gainsOf(4)}), nullptr, nullptr}));
    // A second model on the same Settings object shows that the stored form reads back equal.
    TowerModel reloaded(*settings, timers);
    EXPECT_EQ(reloaded.memories(), model->memories());
    EXPECT_EQ(reloaded.memorySlot(), 0);
}

TEST_F(TowerToneTest, FlatZeroesTheGainsOnly) {
    TowerTone t = toneWith(gainsOf(5), gainsOf(6));
    t.bass = 4;
    t.eqOn = false;
    setTone(t);
    model->flat(deck);
    EXPECT_EQ(tone().left, std::vector<double>(10, 0.0));
    EXPECT_EQ(tone().right, std::vector<double>(10, 0.0));
    EXPECT_EQ(tone().bass, 4);
    EXPECT_FALSE(tone().eqOn);
    // Flat shows no text, whereas a preset step flashes the preset's name.
    EXPECT_FALSE(model->memoryFlash());
}

}  // namespace
}  // namespace quavel
