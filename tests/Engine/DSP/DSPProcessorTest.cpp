/*
 * Checks how a DSP chain becomes a list of processing stages and what those stages do to
 * interleaved samples. Small helpers build modules and chains, and the stage list is turned into
 * text so that whole assemblies can be compared with a table. The other tests run short buffers
 * through a processor, or read the lines that describe it. The processors share one impulse
 * response store on an empty temporary directory.
 */
#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DSP/DSPStages.h"
#include "Engine/DSP/IRStore.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

namespace quavel {
namespace {

// A function static, so the store is made on first use and outlives the processors that are given
// it.
IRStore& emptyStore() {
    static IRStore store(test::makeTempDir("ir"));
    return store;
}

// Starts from the module's defaults and lets the caller change a few fields. The check is needed
// because calling an empty std::function throws.
DSPModule module(DSPKind kind, std::function<void(DSPModule&)> edit = {}) {
    DSPModule m = DSPModule::make(kind);
    if (edit) edit(m);
    return m;
}

// Raises a single band and leaves the rest at their defaults, so the headroom expected in the
// tables is simply this boost.
DSPModule eqBoosting(double db) {
    return module(DSPKind::eq, [db](DSPModule& m) { m.bands[2].gainDB = db; });
}

// Leaves the tower tone at its default; tests that need one set it on the result.
DSPChain chainOf(std::vector<DSPModule> modules, bool enabled = true) {
    DSPChain c;
    c.modules = std::move(modules);
    c.enabled = enabled;
    return c;
}

// The stage list as type names, gain stages with their gain in dB.
std::vector<std::string> shape(const DSPProcessor& p) {
    // Gains are stored as linear factors, so they are turned back into dB and rounded to three
    // decimals, which hides float error. A stage of an unlisted type becomes "other" and so still
    // breaks a comparison.
    std::vector<std::string> out;
    for (const auto& s : p.stages()) {
        if (auto* g = dynamic_cast<const GainStage*>(s.get())) {
            char text[32];
            std::snprintf(text, sizeof text, "gain %+.3f", 20 * std::log10(double(g->gain)));
            out.push_back(text);
        } else if (dynamic_cast<const BiquadStage*>(s.get())) {
            out.push_back("biquad");
        } else if (dynamic_cast<const ChannelBiquadStage*>(s.get())) {
            out.push_back("channel biquad");
        } else if (dynamic_cast<const BalanceStage*>(s.get())) {
            out.push_back("balance");
        } else if (dynamic_cast<const CrossfeedStage*>(s.get())) {
            out.push_back("crossfeed");
        } else if (dynamic_cast<const PolarityStage*>(s.get())) {
            out.push_back("polarity");
        } else if (dynamic_cast<const MonoStage*>(s.get())) {
            out.push_back("mono");
        } else {
            out.push_back("other");
        }
    }
    return out;
}

struct AssemblyCase {
    const char* name;
    DSPChain chain;
    std::vector<std::string> want;
};

TEST(DSPProcessor, AssemblyAndHeadroom) {
    TowerTone bass3;
    bass3.bass = 3;
    // The master switch drops the mono module but not the tower, which must still give its stages
    // and its own headroom.
    DSPChain towerWithMasterOff = chainOf({module(DSPKind::mono)}, false);
    towerWithMasterOff.tower = bass3;

    // Headroom is taken off the preamp's gain: +3 with an EQ boost of 6 gives -3, and 0 with a
    // boost of 4 gives -4. With automatic headroom off, or the preamp disabled, nothing is
    // subtracted and no gain stage appears. However many bands an EQ has, it shows as one biquad
    // stage.
    const AssemblyCase cases[] = {
        {"default chain", DSPChain::defaultChain(), {}},
        {"master off", chainOf({module(DSPKind::preamp, [](DSPModule& m) { m.gainDB = 6; }), module(DSPKind::mono)}, false), {}},
        {"preamp +3 with headroom, EQ +6",
         chainOf({module(DSPKind::preamp, [](DSPModule& m) { m.gainDB = 3; }), eqBoosting(6)}),
         {"gain -3.000", "biquad"}},
        {"preamp 0 with headroom, EQ +4", chainOf({module(DSPKind::preamp), eqBoosting(4)}), {"gain -4.000", "biquad"}},
        {"preamp 0 without headroom, EQ +4",
         chainOf({module(DSPKind::preamp, [](DSPModule& m) { m.autoHeadroom = false; }), eqBoosting(4)}), {"biquad"}},
        {"disabled preamp, EQ +4",
         chainOf({module(DSPKind::preamp, [](DSPModule& m) { m.enabled = false; }), eqBoosting(4)}), {"biquad"}},
        {"EQ with a low-pass among flat bands",
         chainOf({module(DSPKind::eq, [](DSPModule& m) { m.bands[1].type = EQFilterType::lowPass; })}), {"biquad"}},
        {"gain goes in front of everything, modules in chain order",
         chainOf({module(DSPKind::mono), module(DSPKind::polarity), module(DSPKind::crossfeed),
                  module(DSPKind::balance, [](DSPModule& m) { m.balance = 0.5; }),
                  module(DSPKind::preamp, [](DSPModule& m) { m.gainDB = -2; })}),
         {"gain -2.000", "mono", "polarity", "crossfeed", "balance"}},
        {"tower bass +3 with the master switch off", towerWithMasterOff,
         {"gain -2.995", "channel biquad", "channel biquad"}},
    };
    for (const auto& c : cases) {
        DSPProcessor p(c.chain, 44100, 2, 0, emptyStore());
        EXPECT_EQ(shape(p), c.want) << c.name;
        EXPECT_EQ(p.isEmpty(), c.want.empty()) << c.name;
    }
}

TEST(DSPProcessor, ExtraGainIsFoldedIntoTheLeadingStage) {
    // The preamp's +2 and the extra -8 must end up in one stage of -6, not two in a row.
    DSPProcessor p(chainOf({module(DSPKind::preamp, [](DSPModule& m) { m.gainDB = 2; })}), 48000, 2, -8, emptyStore());
    EXPECT_EQ(shape(p), std::vector<std::string>{"gain -6.000"});
    // A total within ±0.001 dB adds no gain stage.
    for (double extra : {0.0005, -0.0005})
        EXPECT_TRUE(DSPProcessor(chainOf({module(DSPKind::mono)}, false), 48000, 2, extra, emptyStore()).isEmpty());
}

TEST(DSPProcessor, EmptyProcessorLeavesTheBufferAlone) {
    DSPProcessor p(chainOf({module(DSPKind::mono)}, false), 44100, 2, 0, emptyStore());
    // Three of these samples exceed full scale, yet the count below is 0: with no stages, nothing
    // is counted.
    std::vector<float> buf = {1.5f, -2.0f, 0.25f, 3.0f};
    EXPECT_EQ(p.process(buf.data(), 2), 0);
    EXPECT_EQ(buf, (std::vector<float>{1.5f, -2.0f, 0.25f, 3.0f}));
}

TEST(DSPProcessor, CountsClippedSamplesNotFramesAndDoesNotClamp) {
    DSPProcessor p(chainOf({module(DSPKind::polarity, [](DSPModule& m) { m.invertRight = false; })}), 44100, 2, 0,
                   emptyStore());
    // Only the left channel is inverted here. The second frame exceeds full scale on both sides
    // and counts twice, while samples at exactly 1 or -1 do not count. The values above 1 must
    // come out unclamped.
    std::vector<float> buf = {1.0f, -1.0f, 1.25f, -1.5f, 0.5f, 0.5f};
    EXPECT_EQ(p.process(buf.data(), 3), 2);
    EXPECT_EQ(buf, (std::vector<float>{-1.0f, -1.0f, -1.25f, -1.5f, -0.5f, 0.5f}));
}

TEST(DSPProcessor, MonoStreamPassesTheTwoChannelStages) {
    DSPProcessor p(chainOf({module(DSPKind::mono), module(DSPKind::crossfeed),
                            module(DSPKind::balance, [](DSPModule& m) { m.balance = 1; })}),
                   44100, 1, 0, emptyStore());
    // Three mono frames, an odd number of samples: a stage that took them for stereo pairs would
    // mix neighbouring frames.
    std::vector<float> buf = {0.5f, -0.25f, 0.125f};
    p.process(buf.data(), 3);
    EXPECT_EQ(buf, (std::vector<float>{0.5f, -0.25f, 0.125f}));
}

TEST(DSPProcessor, StageLinesNameEachActiveModuleAndTheTower) {
    TowerTone tone;
    tone.loudness = true;
    DSPChain chain = chainOf({module(DSPKind::mono), module(DSPKind::preamp)});  // preamp at 0 dB: not active
    chain.tower = tone;
    DSPProcessor p(chain, 44100, 2, 0, emptyStore());
    // An assertion rather than an expectation, because the lines are indexed next.
    ASSERT_EQ(p.stageLines().size(), 2u);
    EXPECT_EQ(p.stageLines()[0], label(DSPKind::mono) + " · " + chain.modules[0].summary());
    EXPECT_NE(p.stageLines()[1].find(" · loudness"), std::string::npos) << p.stageLines()[1];
    // Direct mode removes the tower's line even with loudness still on, leaving only mono. The
    // chain holds its own copy of the tone, so the change has to be assigned again.
    tone.direct = true;
    chain.tower = tone;
    EXPECT_EQ(DSPProcessor(chain, 44100, 2, 0, emptyStore()).stageLines().size(), 1u);
}

}  // namespace
}  // namespace quavel
