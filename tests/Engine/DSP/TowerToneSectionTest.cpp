/*
 * Pins how a TowerTone turns into per-channel equalizer bands, a peak boost in dB, a summary text
 * and a chain of DSP stages. One table drives the first four checks: each row edits a default
 * tone, and its bands are flattened to strings so that a mismatch prints readably. The other tests
 * cover the boost when the whole graphic EQ is raised, and the stages appended for different
 * channel counts.
 */
#include "Engine/DSP/DSPStages.h"
#include "Engine/DSP/TowerToneSection.h"

#include <gtest/gtest.h>

#include <functional>

namespace quavel {
namespace {

using namespace TowerToneSection;

TowerTone tone(std::function<void(TowerTone&)> edit) {
    TowerTone t;
    edit(t);
    return t;
}

// A band as "type frequency gain".
std::vector<std::string> describe(const std::vector<EQBand>& bands) {
    std::vector<std::string> out;
    for (const auto& b : bands) {
        char text[64];
        // The sign is forced, so a boost reads "+2.5" and a cut "-4". The temporary std::string
        // lives until the call ends, long enough for its c_str().
        std::snprintf(text, sizeof text, "%s %g %+g", std::string(rawValue(b.type)).c_str(), b.frequency, b.gainDB);
        out.push_back(text);
    }
    return out;
}

struct Case {
    const char* name;
    TowerTone t;
    // Does not follow from the band lists: balance alone engages the section with no bands, while
    // direct leaves it disengaged though bands are still listed.
    bool engaged;
    std::vector<std::string> left, right;
    // In dB, matched within 0.01; a negative value means the row does not check it.
    double peakBoost;
    std::string summary;
};

TEST(TowerToneSection, BandsEngagementPeakBoostAndSummary) {
    // Bass and loudness share one low shelf at 80 Hz and their gains add: 6 + 5 gives +11, while
    // -5 + 5 gives 0 and the shelf drops out. Gain arrays may have any length: missing entries
    // count as flat, and an entry at index 11 yields no band.
    const Case cases[] = {
        {"initial tone", TowerTone{}, false, {}, {}, 0, ""},
        {"direct with settings", tone([](TowerTone& t) { t.direct = true; t.bass = 6; t.loudness = true; }), false,
         {"lowShelf 80 +11", "highShelf 12000 +2.5"}, {"lowShelf 80 +11", "highShelf 12000 +2.5"}, 0,
         "tonos · loudness"},
        {"loudness alone", tone([](TowerTone& t) { t.loudness = true; }), true,
         {"lowShelf 80 +5", "highShelf 12000 +2.5"}, {"lowShelf 80 +5", "highShelf 12000 +2.5"}, 4.98, "loudness"},
        {"bass -5 with loudness", tone([](TowerTone& t) { t.loudness = true; t.bass = -5; }), true,
         {"highShelf 12000 +2.5"}, {"highShelf 12000 +2.5"}, -1, "tonos · loudness"},
        {"bass +6", tone([](TowerTone& t) { t.bass = 6; }), true, {"lowShelf 100 +6"}, {"lowShelf 100 +6"}, 5.99, "tonos"},
        {"left 1 kHz +6", tone([](TowerTone& t) { t.left[5] = 6; }), true, {"peak 1000 +6"}, {}, 5.96, "EQ"},
        {"treble -4", tone([](TowerTone& t) { t.treble = -4; }), true,
         {"highShelf 10000 -4"}, {"highShelf 10000 -4"}, 0, "tonos"},
        {"balance +0.5", tone([](TowerTone& t) { t.balance = 0.5; }), true, {}, {}, 0, "balance"},
        {"graphic gain of 0.0009 dB is flat", tone([](TowerTone& t) { t.right[3] = 0.0009; }), false, {}, {}, 0, ""},
        {"graphic EQ switched off", tone([](TowerTone& t) { t.eqOn = false; t.left[0] = 3; }), false, {}, {}, 0, ""},
        {"short and long gain arrays", tone([](TowerTone& t) { t.left = {0, 2}; t.right = std::vector<double>(12, 0); t.right[11] = 5; }),
         true, {"peak 62.5 +2"}, {}, -1, "EQ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engaged(c.t), c.engaged) << c.name;
        EXPECT_EQ(describe(bands(c.t, 0)), c.left) << c.name;
        EXPECT_EQ(describe(bands(c.t, 1)), c.right) << c.name;
        if (c.peakBoost >= 0) {
            EXPECT_NEAR(peakBoostDB(c.t), c.peakBoost, 0.01) << c.name;
        }
        EXPECT_EQ(summary(c.t), c.summary) << c.name;
    }
}

TEST(TowerToneSection, AllTwentyBandsAtPlusSix) {
    const TowerTone t = tone([](TowerTone& t) {
        t.left.assign(10, 6);
        t.right.assign(10, 6);
    });
    // Neighbouring bands overlap and add up, so the peak exceeds the 5.96 dB of a single +6 band.
    EXPECT_NEAR(peakBoostDB(t), 8.84, 0.01);
}

TEST(TowerToneSection, StagesPerChannelThenBalance) {
    const TowerTone t = tone([](TowerTone& t) {
        t.left[0] = 3;
        t.right[9] = -3;
        t.bass = 2;
        t.balance = 0.5;
    });
    // Each channel needs two biquads, its own graphic band and the shared bass shelf. Mono takes
    // the left settings only, and with six channels just the first two are filtered.
    for (int channels : {1, 2, 6}) {
        std::vector<std::unique_ptr<DSPStage>> stages;
        const double boost = appendStages(t, 96000, channels, stages);
        EXPECT_DOUBLE_EQ(boost, peakBoostDB(t));
        std::vector<int> order;
        for (const auto& s : stages)
            if (auto* b = dynamic_cast<ChannelBiquadStage*>(s.get())) order.push_back(b->channel);
        const std::vector<int> want = channels == 1 ? std::vector<int>{0, 0} : std::vector<int>{0, 0, 1, 1};
        EXPECT_EQ(order, want) << channels;
        // Balance must come last. At +0.5 it halves the left side and leaves the right at full
        // level.
        auto* balance = dynamic_cast<BalanceStage*>(stages.back().get());
        ASSERT_NE(balance, nullptr);
        EXPECT_EQ(balance->left, 0.5f);
        EXPECT_EQ(balance->right, 1.0f);
    }
    std::vector<std::unique_ptr<DSPStage>> none;
    EXPECT_EQ(appendStages(TowerTone{}, 96000, 2, none), 0);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quavel
