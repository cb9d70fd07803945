// The rack's edits of the chain on a Player over a scripted engine: each one
// is one copy-change-assign that reaches the engine, keeps the tower's value,
// and goes by module id, never by position.

#include <gtest/gtest.h>

#include "Player/PlayerHarness.h"
#include "UI/DSP/ChainEditor.h"

namespace quavel {
namespace {

// Checks chain edits in three places: the chain the player holds, the configurations pushed to the
// engine, and the settings. The fixture gives one device a preamp, an equaliser and a balance
// module plus a tower tone, then notes how many configurations the engine has received. Counting
// from that baseline shows whether an edit was pushed once or not at all. Module order is compared
// by kind alone, because the ids are random.
std::vector<DSPKind> kinds(const DSPChain& c) {
    std::vector<DSPKind> out;
    for (const DSPModule& m : c.modules) out.push_back(m.kind);
    return out;
}

class ChainEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.backend.add(test::device("hw:E30", "Topping E30"));
        harness.backend.add(test::device("hw:PCH", "Audio integrado"));
        harness.settings->set("deviceUID", "hw:E30");
        harness.start();
        DSPChain c;
        c.modules = {DSPModule::make(DSPKind::preamp), DSPModule::make(DSPKind::eq),
                     DSPModule::make(DSPKind::balance)};
        TowerTone tone;
        tone.bass = 4;
        c.tower = tone;
        harness.player->setChain(c);
        // Read back from the player, so start has the ids the player really holds.
        start = harness.player->chain();
        // Taken after setChain, so the push made by the setup itself is not counted as an edit.
        pushes = harness.engine->configs.size();
    }
    // Refers to the fixture's own copy, so the id stays valid after the module has been removed
    // from the player. i must be below 3.
    const Uuid& id(size_t i) const { return start.modules[i].id; }
    size_t writes() const { return harness.engine->configs.size() - pushes; }

    test::PlayerHarness harness;
    DSPChain start;
    size_t pushes = 0;
};

TEST_F(ChainEditorTest, OperationsTable) {
    using K = DSPKind;
    struct Case {
        const char* name;
        std::function<void(ChainEditor&, const std::vector<Uuid>& ids)> op;
        std::vector<DSPKind> expected;
        // Pushes to the engine: 1 for an edit, 0 when the operation changes nothing.
        size_t writes;
    };
    const std::vector<Case> cases = {
        {"add appends", [](ChainEditor& e, const auto&) { e.add(K::mono); }, {K::preamp, K::eq, K::balance, K::mono}, 1},
        {"add a second of a kind", [](ChainEditor& e, const auto&) { e.add(K::eq); }, {K::preamp, K::eq, K::balance, K::eq}, 1},
        {"remove by id", [](ChainEditor& e, const auto& ids) { e.remove(ids[1]); }, {K::preamp, K::balance}, 1},
        {"move down", [](ChainEditor& e, const auto& ids) { e.move(ids[0], +1); }, {K::eq, K::preamp, K::balance}, 1},
        {"move up", [](ChainEditor& e, const auto& ids) { e.move(ids[2], -1); }, {K::preamp, K::balance, K::eq}, 1},
        {"up from the top writes nothing", [](ChainEditor& e, const auto& ids) { e.move(ids[0], -1); },
         {K::preamp, K::eq, K::balance}, 0},
        {"down from the bottom writes nothing", [](ChainEditor& e, const auto& ids) { e.move(ids[2], +1); },
         {K::preamp, K::eq, K::balance}, 0},
        {"move of an unknown id writes nothing", [](ChainEditor& e, const auto&) { e.move(Uuid::random(), 1); },
         {K::preamp, K::eq, K::balance}, 0},
        {"master switch", [](ChainEditor& e, const auto&) { e.setEnabled(false); }, {K::preamp, K::eq, K::balance}, 1},
        {"edit through the binding", [](ChainEditor& e, const auto& ids) {
             auto b = e.binding(ids[0]);
             DSPModule m = b.get();
             m.gainDB = -3.5;
             b.set(m);
         }, {K::preamp, K::eq, K::balance}, 1},
        {"write to a module that is gone is dropped", [](ChainEditor& e, const auto&) {
             e.setModule(Uuid::random(), DSPModule::make(K::mono));
         }, {K::preamp, K::eq, K::balance}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same three modules. This call may push a configuration of its
        // own, so the baseline is taken again after it.
        harness.player->setChain(start);
        pushes = harness.engine->configs.size();
        ChainEditor editor(*harness.player);
        std::vector<Uuid> ids;
        for (const DSPModule& m : start.modules) ids.push_back(m.id);
        c.op(editor, ids);
        const DSPChain now = harness.player->chain();
        EXPECT_EQ(kinds(now), c.expected);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(now.tower, start.tower);
        // Compares the whole chain, which is what proves the switch and gain cases, where the
        // kinds stay the same. With no write the last configuration is not the result of the edit,
        // so it is not compared. The braces keep the macro's own if/else apart from this one.
        if (c.writes) { EXPECT_EQ(harness.engine->configs.back().chain, now); }
    }
}

TEST_F(ChainEditorTest, EditsLandInTheCurrentDevicesEntryAndTheSettings) {
    ChainEditor editor(*harness.player);
    auto b = editor.binding(id(0));
    DSPModule m = b.get();
    m.gainDB = 2.5;
    b.set(m);
    // The edit is stored under the device in use. 2.5 is exact in binary, so comparing for
    // equality holds even after the trip through JSON.
    EXPECT_EQ(harness.player->chains().at("hw:E30").modules[0].gainDB, 2.5);
    EXPECT_EQ(harness.settings->value("dspChains")->at("hw:E30").at("modules").at(0).at("gainDB"), 2.5);
    EXPECT_FALSE(harness.engine->configs.back().chain.modules.empty());
    EXPECT_EQ(harness.engine->configs.back().chain.modules[0].gainDB, 2.5);
}

TEST_F(ChainEditorTest, AMissingModuleReadsAsANeverStoredPlaceholderPreamp) {
    ChainEditor editor(*harness.player);
    // A copy of the equaliser's id; the chain it names goes from three modules to two below.
    const Uuid gone = id(1);
    editor.remove(gone);
    const DSPModule p = editor.module(gone);
    EXPECT_EQ(p.kind, DSPKind::preamp);
    // The placeholder has a fresh id, so it cannot be mistaken for the removed module.
    EXPECT_NE(p.id, gone);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.gainDB, 0);
    EXPECT_TRUE(p.autoHeadroom);
    EXPECT_EQ(p.crossfeedHz, 700);
    EXPECT_EQ(p.crossfeedDB, -6);
    EXPECT_TRUE(p.invertLeft && p.invertRight);
    // These are optionals, so the test is that none is set; a trim of 0 dB would count as set.
    EXPECT_FALSE(p.irFile || p.irName || p.irTrimDB);
    const size_t before = harness.engine->configs.size();
    // Writing the placeholder back through the old id must neither push a configuration nor add a
    // module.
    editor.binding(gone).set(p);
    EXPECT_EQ(harness.engine->configs.size(), before);
    EXPECT_EQ(harness.player->chain().modules.size(), 2u);
}

TEST_F(ChainEditorTest, ANewDeviceStartsFromTheDefaultChain) {
    harness.player->setDeviceUID("hw:PCH");
    ChainEditor editor(*harness.player);
    EXPECT_EQ(kinds(editor.chain()), kinds(DSPChain::defaultChain()));
    editor.add(DSPKind::mono);
    // The first edit gives the new device its own entry, made of the default chain plus mono,
    // while the other device keeps its three modules.
    EXPECT_EQ(harness.player->chains().at("hw:PCH").modules.back().kind, DSPKind::mono);
    EXPECT_EQ(harness.player->chains().at("hw:E30").modules.size(), 3u);
}

}  // namespace
}  // namespace quavel
