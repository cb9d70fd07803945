// The equal-power crossfade on its own: its gains against cos and sin, and
// the mix of an outgoing and an incoming segment.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Engine/Crossfade.h"
#include "PlaybackCoreHarness.h"

using namespace quavel;
using namespace quavel::test;

TEST(Crossfade, GainsFollowCosineAndSineOverTheFade) {
    struct Case {
        int64_t done, length;
        double angle;  // in quarter turns
    };
    const Case cases[] = {
        {0, 4410, 0},       {1, 4410, 1.0 / 4410}, {2205, 4410, 0.5}, {4409, 4410, 4409.0 / 4410},
        {4410, 4410, 1},    {9000, 4410, 1},       // past the end: the incoming track alone
        {0, 1, 0},          {1, 1, 1},             // a one-frame fade
        {0, 0, 0},          {3, 0, 1},             // no length left at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.done << " of " << c.length);
        const auto g = Crossfade::gainsAt(c.done, c.length);
        const double a = c.angle * std::numbers::pi / 2;
        EXPECT_NEAR(g.fadeOut, std::cos(a), 1e-12);
        EXPECT_NEAR(g.fadeIn, std::sin(a), 1e-12);
        EXPECT_NEAR(g.fadeOut * g.fadeOut + g.fadeIn * g.fadeIn, 1.0, 1e-12);  // level power
    }
}

TEST(Crossfade, MixesTheIncomingTrackScaledAndEndsItsFadeOnTime) {
    // A 300-frame fade read in chunks of 128 from a 350-frame incoming track:
    // the fade ends inside the third chunk, the incoming track inside the
    // fourth, and the incoming gain applies throughout.
    FakeTrackShape in;
    in.frames = 350;
    in.seed = 2;
    Crossfade fade(128 * 2);
    OpenedTrack incoming;
    incoming.decoder = std::make_unique<FakeDecoder>(in, false);
    fade.begin(std::move(incoming), 7, 0.5f, 300);
    ASSERT_TRUE(fade.active());
    EXPECT_EQ(fade.incomingIndex(), 7);

    double worst = 0;
    for (int64_t start = 0; start < 512; start += 128) {
        std::vector<float> out(128 * 2);
        for (int64_t i = 0; i < 128; ++i)
            for (int ch = 0; ch < 2; ++ch) out[size_t(i * 2 + ch)] = fakeSample(1, start + i, ch);
        fade.mixNext(out.data(), 128, 2);
        for (int64_t i = 0; i < 128; ++i) {
            const int64_t f = start + i;
            const double a = std::min(double(f) / 300, 1.0) * std::numbers::pi / 2;
            for (int ch = 0; ch < 2; ++ch) {
                const double want = double(fakeSample(1, f, ch)) * std::cos(a) +
                                    (f < 350 ? double(fakeSample(2, f, ch)) * 0.5 * std::sin(a) : 0.0);
                worst = std::max(worst, std::abs(double(out[size_t(i * 2 + ch)]) - want));
            }
        }
    }
    EXPECT_LE(worst, 1e-6);
    EXPECT_EQ(fade.finish().decoder->position(), 350);
    EXPECT_FALSE(fade.active());
}

TEST(Crossfade, AFailingIncomingReadIsSilenceAndACancelKeepsTheDecision) {
    FakeTrackShape in;
    in.frames = 1000;
    in.failReadAt = 0;
    Crossfade fade(64);
    fade.decide(3);
    OpenedTrack incoming;
    incoming.decoder = std::make_unique<FakeDecoder>(in, false);
    fade.begin(std::move(incoming), 4, 1.0f, 2);
    std::vector<float> out = {1, 1, 1, 1, 1, 1};
    fade.mixNext(out.data(), 3, 2);
    const double half = std::cos(std::numbers::pi / 4);
    EXPECT_EQ(out, (std::vector<float>{1, 1, float(half), float(half), float(std::cos(std::numbers::pi / 2)),
                                       float(std::cos(std::numbers::pi / 2))}));
    fade.cancel();
    EXPECT_FALSE(fade.active());
    EXPECT_TRUE(fade.decidedFor(3));
    fade.reset();
    EXPECT_FALSE(fade.decidedFor(3));
}
