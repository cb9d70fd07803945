/*
 * Checks how a sample rate, a bit depth and the lossless and DSD flags become a quality tier, a
 * short detail text and a colour. The same rules run over Track, with whole-number rates, and over
 * SourceFormat, whose rate is a double and can be fractional or NaN. Texts depend on the current
 * language, so each test that reads them holds a ScopedLanguage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Records/QualityTier.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// The DSD flag wins over the lossless one in choosing the codec text, and only lossy tracks get a
// bitrate.
Track track(int64_t rate, int64_t bits, bool lossless = true, bool isDSD = false) {
    Track t;
    t.codec = isDSD ? "DSD" : lossless ? "FLAC" : "MP3";
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.lossless = lossless;
    t.isDSD = isDSD;
    t.bitrate = lossless ? 0 : 320;
    return t;
}

TEST(QualityTier, TracksTierDetailAndColour) {
    struct Case {
        Track track;
        QualityTier tier;
        const char* es;
        const char* en;
        ThemeColor colour;
    };
    // Either 24 bits at 48 kHz or 96 kHz at 16 bits is enough for hiRes. A bit depth of 0 drops
    // out of the detail, leaving "48". A DSD rate is named by its multiple of 44100: 2822400 /
    // 44100 = 64.
    const Case cases[] = {
        {track(44100, 16), QualityTier::hiFi, "16/44,1", "16/44.1", ThemePalette::info},
        {track(48000, 24), QualityTier::hiRes, "24/48", "24/48", ThemePalette::accent},
        {track(96000, 16), QualityTier::hiRes, "16/96", "16/96", ThemePalette::accent},
        {track(48000, 0), QualityTier::hiFi, "48", "48", ThemePalette::info},
        {track(22050, 16), QualityTier::hiFi, "16/22,1", "16/22.1", ThemePalette::info},
        {track(2822400, 1, true, true), QualityTier::dsd, "DSD64", "DSD64", ThemePalette::dsd},
        {track(44100, 0, false), QualityTier::lossy, "44,1", "44.1", ThemePalette::muted},
    };
    for (const char* lang : {"es", "en"}) {
        test::ScopedLanguage scope(lang);
        for (const auto& c : cases) {
            EXPECT_EQ(qualityTier(c.track), c.tier) << c.en;
            EXPECT_EQ(QualityBadge::detail(c.track), std::string(lang) == "es" ? c.es : c.en);
            EXPECT_EQ(formatColor(c.track), c.colour) << c.en;
        }
    }
}

TEST(QualityTier, SourceFormats) {
    test::ScopedLanguage es("es");
    auto format = [](double rate, int bits, bool lossless = true, bool isDSD = false) {
        SourceFormat f;
        f.sampleRate = rate;
        f.bitDepth = bits;
        f.lossless = lossless;
        f.isDSD = isDSD;
        return f;
    };
    EXPECT_EQ(qualityTier(format(44100.9, 16)), QualityTier::hiFi);
    EXPECT_EQ(QualityBadge::detail(format(44100.9, 16)), "16/44,1");  // truncated before dividing
    // The tier looks at the rate before truncation, so half a hertz above 48000 already counts as
    // hiRes, although the detail text truncates.
    EXPECT_EQ(qualityTier(format(48000.5, 16)), QualityTier::hiRes);
    // Comparisons with NaN are false, so it cannot pass the hiRes limit, and the detail shows it
    // as 0.
    EXPECT_EQ(qualityTier(format(std::nan(""), 16)), QualityTier::hiFi);
    EXPECT_EQ(QualityBadge::detail(format(std::nan(""), 16)), "16/0");
    EXPECT_EQ(qualityTier(format(5644800, 1, true, true)), QualityTier::dsd);
    // The fraction is dropped here too: 5644800 / 44100 = 128.
    EXPECT_EQ(QualityBadge::detail(format(5644800.7, 1, true, true)), "DSD128");
    EXPECT_EQ(qualityTier(format(44100, 0, false)), QualityTier::lossy);
}

TEST(QualityTier, BadgeTexts) {
    test::ScopedLanguage es("es");
    EXPECT_EQ(QualityBadge::help(QualityTier::hiFi), "Calidad CD sin pérdida (16 bits, 44,1/48 kHz)");
    EXPECT_EQ(QualityBadge::help(QualityTier::dsd), "DSD nativo");
    EXPECT_EQ(QualityBadge::help(QualityTier::lossy), "");
    EXPECT_EQ(QualityBadge::name(QualityTier::lossy), "");
    EXPECT_EQ(QualityBadge::subLabel(QualityTier::hiFi), "CD SIN PÉRDIDA");
    EXPECT_EQ(QualityBadge::subLabel(QualityTier::dsd), "1-BIT");
    // Unlike the help and the name, metal has a value for the lossy tier as well.
    for (auto tier : {QualityTier::hiRes, QualityTier::hiFi, QualityTier::dsd, QualityTier::lossy})
        EXPECT_FALSE(QualityBadge::metal(tier).empty());
    // Opened inside the Spanish scope; locals are destroyed in reverse order, so this one ends
    // first.
    test::ScopedLanguage en("en");
    EXPECT_EQ(QualityBadge::help(QualityTier::dsd), "Native DSD");
    EXPECT_EQ(QualityBadge::subLabel(QualityTier::hiFi), "CD LOSSLESS");
    EXPECT_EQ(QualityBadge::subLabel(QualityTier::hiRes), "LOSSLESS");
}

TEST(AppearanceMode, RawValues) {
    // The raw text differs from the enumerator's name, so it cannot be derived from it.
    EXPECT_EQ(fromRawValue<AppearanceMode>("auto"), AppearanceMode::automatic);
    EXPECT_EQ(fromRawValue<AppearanceMode>("dark"), AppearanceMode::dark);
    EXPECT_EQ(fromRawValue<AppearanceMode>("Dark"), std::nullopt);
    EXPECT_EQ(allCases<AppearanceMode>(),
              (std::vector<AppearanceMode>{AppearanceMode::automatic, AppearanceMode::light, AppearanceMode::dark}));
}

}  // namespace
}  // namespace quavel
