/*
 * Checks the signal-processing chain: the defaults of its modules, which of them count as active,
 * the largest equaliser boost, and how chains are written to and read from JSON. Most tests start
 * from DSPModule::make or DSPChain::defaultChain and change single fields, so the defaults checked
 * early on underlie the later cases. The JSON tests share one filled chain and edit its encoded
 * form. The last tests cover the map of chains per device, which keeps entries it cannot decode
 * and writes them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Records/DSPSettings.h"

namespace quavel {
namespace {

using nlohmann::json;

// Starts from a made eq module, so the fields other than bands and enabled keep their defaults;
// the five default bands are replaced, not extended.
DSPModule eqWith(std::vector<EQBand> bands, bool enabled = true) {
    DSPModule m = DSPModule::make(DSPKind::eq);
    m.bands = std::move(bands);
    m.enabled = enabled;
    return m;
}

// Frequency and q stay at the defaults of EQBand, as the callers depend on type, gain and the
// switch alone.
EQBand band(EQFilterType type, double gainDB, bool enabled = true) {
    EQBand b;
    b.type = type;
    b.gainDB = gainDB;
    b.enabled = enabled;
    return b;
}

TEST(DSPSettings, RawValuesAreExactAndInOrder) {
    EXPECT_EQ(allCases<DSPKind>(),
              (std::vector<DSPKind>{DSPKind::preamp, DSPKind::eq, DSPKind::balance, DSPKind::crossfeed,
                                    DSPKind::polarity, DSPKind::mono, DSPKind::convolution}));
    EXPECT_EQ(rawValue(EQFilterType::lowShelf), "lowShelf");
    EXPECT_EQ(fromRawValue<EQFilterType>("highPass"), EQFilterType::highPass);
    EXPECT_EQ(fromRawValue<EQFilterType>("highpass"), std::nullopt);
    EXPECT_EQ(fromRawValue<DSPKind>("Mono"), std::nullopt);
}

TEST(DSPSettings, UsesGainOnlyForPeakAndShelves) {
    // Looping over all cases means a newly added filter type is expected to use gain until this
    // condition names it.
    for (EQFilterType t : allCases<EQFilterType>())
        EXPECT_EQ(usesGain(t), t != EQFilterType::lowPass && t != EQFilterType::highPass) << rawValue(t);
}

TEST(DSPSettings, MakeGivesTheDocumentedDefaults) {
    DSPModule eq = DSPModule::make(DSPKind::eq);
    ASSERT_EQ(eq.bands.size(), 5u);
    const std::pair<EQFilterType, double> shapes[] = {{EQFilterType::lowShelf, 80},
                                                      {EQFilterType::peak, 250},
                                                      {EQFilterType::peak, 1000},
                                                      {EQFilterType::peak, 4000},
                                                      {EQFilterType::highShelf, 10000}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(eq.bands[i].type, shapes[i].first);
        EXPECT_EQ(eq.bands[i].frequency, shapes[i].second);
        // The shelves at both ends have a q of 0.707, the three peaks between them 1.0.
        EXPECT_EQ(eq.bands[i].q, i == 0 || i == 4 ? 0.707 : 1.0);
        EXPECT_TRUE(eq.bands[i].enabled);
        EXPECT_EQ(eq.bands[i].gainDB, 0);
    }
    // Bands need ids of their own, even those made by the same call.
    EXPECT_NE(eq.bands[1].id, eq.bands[2].id);

    DSPModule crossfeed = DSPModule::make(DSPKind::crossfeed);
    EXPECT_TRUE(crossfeed.bands.empty());
    EXPECT_EQ(crossfeed.crossfeedHz, 700);
    EXPECT_EQ(crossfeed.crossfeedDB, -6);
    // A made module also carries defaults for fields that belong to other kinds, such as the
    // inversion flags on a crossfeed.
    EXPECT_TRUE(crossfeed.autoHeadroom && crossfeed.invertLeft && crossfeed.invertRight && crossfeed.enabled);
    EXPECT_FALSE(crossfeed.irFile || crossfeed.irName || crossfeed.irTrimDB);
    EXPECT_NE(DSPModule::make(DSPKind::mono).id, DSPModule::make(DSPKind::mono).id);
}

TEST(DSPSettings, DefaultChainActsOnNothing) {
    DSPChain chain = DSPChain::defaultChain();
    ASSERT_EQ(chain.modules.size(), 2u);
    EXPECT_EQ(chain.modules[0].kind, DSPKind::preamp);
    EXPECT_EQ(chain.modules[1].kind, DSPKind::eq);
    EXPECT_FALSE(chain.modules[1].enabled);
    EXPECT_TRUE(chain.enabled);
    EXPECT_FALSE(chain.tower);
    // The eq is switched off, and the preamp is enabled in vain: its default gain changes nothing,
    // so it is left out as well.
    EXPECT_TRUE(chain.activeModules().empty());
}

TEST(DSPSettings, ActiveModulesFollowEachKindsRule) {
    struct Case {
        const char* name;
        std::function<void(DSPModule&)> edit;
        DSPKind kind;
        bool active;
    };
    // Gains and balance count by size, whatever their sign, with a small tolerance: 0.0005 is
    // still nothing, 0.002 is already active. A low-pass acts even at 0 dB, since its effect does
    // not come from gain. Polarity starts with both sides inverted, so a case must clear both
    // flags to make it idle. Convolution depends on irFile; a name alone does not activate it.
    const Case cases[] = {
        {"preamp +0.0005 dB", [](DSPModule& m) { m.gainDB = 0.0005; }, DSPKind::preamp, false},
        {"preamp -0.002 dB", [](DSPModule& m) { m.gainDB = -0.002; }, DSPKind::preamp, true},
        {"eq flat", [](DSPModule&) {}, DSPKind::eq, false},
        {"eq low-pass at 0 dB",
         [](DSPModule& m) { m.bands = {band(EQFilterType::lowPass, 0)}; }, DSPKind::eq, true},
        {"eq disabled low-pass",
         [](DSPModule& m) { m.bands = {band(EQFilterType::lowPass, 0, false)}; }, DSPKind::eq, false},
        {"eq peak +0.002", [](DSPModule& m) { m.bands[2].gainDB = 0.002; }, DSPKind::eq, true},
        {"balance 0.0005", [](DSPModule& m) { m.balance = 0.0005; }, DSPKind::balance, false},
        {"balance -0.3", [](DSPModule& m) { m.balance = -0.3; }, DSPKind::balance, true},
        {"crossfeed", [](DSPModule&) {}, DSPKind::crossfeed, true},
        {"polarity none",
         [](DSPModule& m) { m.invertLeft = m.invertRight = false; }, DSPKind::polarity, false},
        {"polarity right", [](DSPModule& m) { m.invertLeft = false; }, DSPKind::polarity, true},
        {"mono", [](DSPModule&) {}, DSPKind::mono, true},
        {"convolution empty", [](DSPModule& m) { m.irName = "Sala"; }, DSPKind::convolution, false},
        {"convolution loaded", [](DSPModule& m) { m.irFile = "A.wav"; }, DSPKind::convolution, true},
        {"disabled crossfeed", [](DSPModule& m) { m.enabled = false; }, DSPKind::crossfeed, false},
    };
    for (const Case& c : cases) {
        DSPModule m = DSPModule::make(c.kind);
        c.edit(m);
        DSPChain chain;
        // The untouched preamp in front is never active, so the result holds either the edited
        // module or nothing, and a count of two would show that the preamp slipped through.
        chain.modules = {DSPModule::make(DSPKind::preamp), m};
        auto active = chain.activeModules();
        EXPECT_EQ(active.size(), c.active ? 1u : 0u) << c.name;
        // EXPECT_EQ does not end the test on a mismatch, so the size is tested again before
        // active[0] is read.
        if (c.active && active.size() == 1) {
            EXPECT_EQ(active[0], m) << c.name;
        }
        // The chain's own switch overrides its modules: even those active above must disappear.
        chain.enabled = false;
        EXPECT_TRUE(chain.activeModules().empty()) << c.name;
    }
}

TEST(DSPSettings, ActiveModulesKeepChainOrder) {
    DSPChain chain;
    chain.modules = {DSPModule::make(DSPKind::mono), DSPModule::make(DSPKind::preamp),
                     DSPModule::make(DSPKind::crossfeed)};
    auto active = chain.activeModules();
    // The idle preamp in the middle drops out and its neighbours keep their order. ASSERT guards
    // the indexing below.
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].kind, DSPKind::mono);
    EXPECT_EQ(active[1].kind, DSPKind::crossfeed);
}

TEST(DSPSettings, MaxEQBoostCountsOnlyEnabledGainBandsOfEnabledEQs) {
    struct Case {
        const char* name;
        std::vector<DSPModule> modules;
        bool chainEnabled;
        double expected;
    };
    // The result never falls below 0, so cuts of -3 and -6 give 0. Two equalisers with +3 and +7
    // give 7, the largest single band, not the sum of 10. The chain's switch is ignored here,
    // unlike in activeModules, while the switches of modules and bands do count.
    const Case cases[] = {
        {"no eq", {DSPModule::make(DSPKind::preamp)}, true, 0},
        {"only cuts", {eqWith({band(EQFilterType::peak, -3), band(EQFilterType::lowShelf, -6)})}, true, 0},
        {"disabled +9 band",
         {eqWith({band(EQFilterType::peak, 9, false), band(EQFilterType::peak, 2)})}, true, 2},
        {"low-pass +20 ignored",
         {eqWith({band(EQFilterType::lowPass, 20), band(EQFilterType::highShelf, 4.5)})}, true, 4.5},
        {"disabled eq module", {eqWith({band(EQFilterType::peak, 6)}, false)}, true, 0},
        {"largest over two eqs",
         {eqWith({band(EQFilterType::peak, 3)}), eqWith({band(EQFilterType::highShelf, 7)})}, true, 7},
        {"master switch off still counts", {eqWith({band(EQFilterType::peak, 5)})}, false, 5},
    };
    for (const Case& c : cases) {
        DSPChain chain;
        chain.modules = c.modules;
        chain.enabled = c.chainEnabled;
        EXPECT_EQ(chain.maxEQBoostDB(), c.expected) << c.name;
    }
}

// ---- JSON form ----

DSPChain richChain() {
    // The tests below rely on these positions: 0 is the preamp, 1 the eq and 2 the convolution
    // added here. The optional fields are all filled in, so a round trip that lost one would show.
    DSPChain chain = DSPChain::defaultChain();
    chain.modules[0].gainDB = -2.5;
    chain.modules[1].bands[0].gainDB = 3;
    DSPModule conv = DSPModule::make(DSPKind::convolution);
    conv.irFile = "0F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5B.wav";
    conv.irName = "Salón";
    conv.irTrimDB = -1.5;
    chain.modules.push_back(conv);
    TowerTone tone;
    // Needs a new TowerTone to have at least four left values. The right side gets just three, so
    // the two sides differ in content.
    tone.left[3] = 2;
    tone.right = {1, 2, 3};
    tone.loudness = true;
    chain.tower = tone;
    return chain;
}

TEST(DSPSettingsJson, RoundTripKeepsEveryField) {
    DSPChain chain = richChain();
    json j = chain;
    EXPECT_EQ(j.get<DSPChain>(), chain);
    // Through text too, as the settings file stores it.
    EXPECT_EQ(json::parse(j.dump()).get<DSPChain>(), chain);
}

TEST(DSPSettingsJson, WritesFieldNamesAndUpperCaseIds) {
    DSPChain chain = richChain();
    json j = chain;
    EXPECT_EQ(j["modules"][1]["kind"], "eq");
    EXPECT_EQ(j["modules"][1]["bands"][0]["type"], "lowShelf");
    std::string id = j["modules"][0]["id"];
    EXPECT_EQ(id, chain.modules[0].id.text());
    EXPECT_EQ(id.size(), 36u);
    // The 36 characters are 32 hexadecimal digits and four hyphens. Finding none of a to f means
    // that any letters in the id are capitals.
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(j["tower"]["right"], json({1.0, 2.0, 3.0}));
    EXPECT_EQ(j["modules"][2]["irName"], "Salón");
}

TEST(DSPSettingsJson, AbsentOptionalsAreNotWritten) {
    DSPChain chain;
    chain.modules = {DSPModule::make(DSPKind::convolution)};
    json j = chain;
    // An absent value leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(j.contains("tower"));
    EXPECT_FALSE(j["modules"][0].contains("irFile"));
    EXPECT_FALSE(j["modules"][0].contains("irName"));
    EXPECT_FALSE(j["modules"][0].contains("irTrimDB"));
}

// Each case edits a valid encoded chain; `path` names the edited object.
TEST(DSPSettingsJson, DecodingIsStrictExceptForTheFourOptionalKeys) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool decodes;
    };
    // The four keys are tower, irFile, irName and irTrimDB. Other missing keys fail, even where
    // the module's kind has no use for them, such as bands on the preamp. An integer is accepted
    // for a decimal number, but booleans and numbers do not stand in for each other. The number of
    // tower values is not checked, so twelve decode.
    const Case cases[] = {
        {"no tower", [](json& j) { j.erase("tower"); }, true},
        {"null tower", [](json& j) { j["tower"] = nullptr; }, true},
        {"no ir keys",
         [](json& j) {
             for (const char* k : {"irFile", "irName", "irTrimDB"}) j["modules"][2].erase(k);
         },
         true},
        {"unknown key ignored", [](json& j) { j["modules"][0]["future"] = 1; }, true},
        {"integer gain", [](json& j) { j["modules"][0]["gainDB"] = 3; }, true},
        {"tower of 12 bands", [](json& j) { j["tower"]["left"] = json(std::vector<double>(12, 1.0)); }, true},
        {"lower-case uuid",
         [](json& j) { j["modules"][0]["id"] = "0f6a3b0e-2c1d-4e5f-8a9b-0c1d2e3f4a5b"; }, true},
        {"band without q", [](json& j) { j["modules"][1]["bands"][2].erase("q"); }, false},
        {"chain without enabled", [](json& j) { j.erase("enabled"); }, false},
        {"module without bands", [](json& j) { j["modules"][0].erase("bands"); }, false},
        {"tower without direct", [](json& j) { j["tower"].erase("direct"); }, false},
        {"unknown kind", [](json& j) { j["modules"][0]["kind"] = "reverb"; }, false},
        {"kind in capitals", [](json& j) { j["modules"][0]["kind"] = "Preamp"; }, false},
        {"unknown band type", [](json& j) { j["modules"][1]["bands"][0]["type"] = "notch"; }, false},
        {"bad uuid", [](json& j) { j["modules"][0]["id"] = "not-a-uuid"; }, false},
        {"bool as number", [](json& j) { j["modules"][0]["enabled"] = 1; }, false},
        {"number as bool", [](json& j) { j["modules"][0]["gainDB"] = true; }, false},
        {"number as string", [](json& j) { j["modules"][0]["balance"] = "0"; }, false},
        {"null required", [](json& j) { j["modules"][0]["crossfeedHz"] = nullptr; }, false},
        {"irFile not text", [](json& j) { j["modules"][2]["irFile"] = 5; }, false},
        {"tower value not number", [](json& j) { j["tower"]["left"][0] = "1"; }, false},
        {"modules not array", [](json& j) { j["modules"] = json::object(); }, false},
    };
    for (const Case& c : cases) {
        // Each case encodes a fresh chain, so edits do not add up from one case to the next.
        json j = richChain();
        c.edit(j);
        bool decoded = true;
        // Only RecordDecodeError counts as a refusal. Any other exception, such as one thrown by
        // the JSON library itself, leaves the loop and fails the test, so the decoder has to
        // report bad input as its own error type.
        try {
            (void)j.get<DSPChain>();
        } catch (const RecordDecodeError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.name;
    }
}

TEST(DSPSettingsJson, MissingIrKeysDecodeAsEmpty) {
    json j = richChain();
    for (const char* k : {"irFile", "irName", "irTrimDB"}) j["modules"][2].erase(k);
    DSPChain chain = j.get<DSPChain>();
    // The keys erased above come back as empty optionals, not as empty text or a trim of 0.
    EXPECT_FALSE(chain.modules[2].irFile || chain.modules[2].irName || chain.modules[2].irTrimDB);
}

TEST(StoredDSPChains, KeepsEntriesThatFailAndWritesThemBack) {
    DSPChain dac = richChain();
    json stored = json::object();
    stored["hw:CARD=DAC,DEV=0"] = dac;
    stored["default"] = DSPChain::defaultChain();
    json future = richChain();
    future["modules"][0]["kind"] = "reverb";  // a kind from a newer version
    stored["hw:CARD=USB,DEV=0"] = future;

    // Decoding sorts the three entries: two become chains, and the one with the unknown kind is
    // kept as raw JSON in undecodable. One bad entry therefore does not cost the others.
    StoredDSPChains map = StoredDSPChains::decode(stored);
    EXPECT_EQ(map.chains.size(), 2u);
    EXPECT_EQ(map.chains.at("hw:CARD=DAC,DEV=0"), dac);
    ASSERT_EQ(map.undecodable.count("hw:CARD=USB,DEV=0"), 1u);
    // Nothing is lost by a save that did not touch the bad entry.
    EXPECT_EQ(map.encode(), std::optional<json>(stored));
    // The device without a decodable chain plays with the default.
    EXPECT_EQ(map.chainFor("hw:CARD=USB,DEV=0").modules.size(), 2u);

    // Setting that device's chain replaces the kept raw entry.
    DSPChain fresh = DSPChain::defaultChain();
    // The key must leave undecodable when it gets a chain. Otherwise it would be in both maps, and
    // the old raw entry could compete with the new chain on the next save.
    map.set("hw:CARD=USB,DEV=0", fresh);
    // value() throws if the encoding failed, which ends the test here.
    json saved = map.encode().value();
    EXPECT_EQ(saved["hw:CARD=USB,DEV=0"].get<DSPChain>(), fresh);
    EXPECT_TRUE(map.undecodable.empty());
}

TEST(StoredDSPChains, ValueThatIsNotAnObjectGivesNothing) {
    // Text, an array, null and a number all read as an empty map. Encoding that map gives an empty
    // object, not nullopt, which is kept for failure.
    for (const json& v : {json("x"), json::array(), json(nullptr), json(3)}) {
        StoredDSPChains map = StoredDSPChains::decode(v);
        EXPECT_TRUE(map.chains.empty());
        EXPECT_TRUE(map.undecodable.empty());
        EXPECT_EQ(map.encode(), std::optional<json>(json::object()));
    }
}

TEST(StoredDSPChains, NumbersJsonCannotCarryFailTheEncoding) {
    // JSON has no form for NaN or the infinities, and nlohmann's dump writes them as null. The
    // strict decoder refuses null for a required number, so such a chain could not be read back.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        StoredDSPChains map;
        map.set("default", DSPChain::defaultChain());
        // The encoding works while the map holds the default chain alone, so the failure below
        // comes from the bad gain.
        EXPECT_TRUE(map.encode());
        DSPChain chain = DSPChain::defaultChain();
        chain.modules[1].bands[2].gainDB = bad;
        map.set("hw:CARD=DAC,DEV=0", chain);
        // A single bad number fails the whole encoding, although the "default" entry beside it is
        // still fine.
        EXPECT_FALSE(map.encode()) << bad;
    }
}

}  // namespace
}  // namespace quavel
