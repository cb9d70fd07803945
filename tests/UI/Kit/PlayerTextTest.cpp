// The player views' texts: clock times, kHz numbers, the short and long
// format lines (a source format wins over the track) and the volume read-out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UI/Kit/PlayerText.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Each test here runs a table of inputs and expected strings through PlayerText, using non-fatal
// EXPECTs so that one wrong row does not hide the rows after it.
TEST(PlayerText, TimeRoundsDownAndSwitchesToHours) {
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut, so 59.99 stays 0:59, and negative, infinite or NaN lengths read 0:00. The
    // last row's 2.5e15 hours are 9e18 seconds, just below the signed 64-bit limit of about
    // 9.22e18.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},     {59.99, "0:59"},   {65.9, "1:05"},       {3599, "59:59"},
        {3600, "1:00:00"}, {-1, "0:00"},    {inf, "0:00"},        {std::nan(""), "0:00"},
        {1e300, "2500000000000000:00:00"},  // a corrupt length stays defined
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PlayerText::time(seconds), text) << seconds;
}

TEST(PlayerText, RateKeepsThePointInEveryLanguage) {
    // Spanish writes a decimal comma, so language-aware formatting would turn 44.1 into 44,1 and
    // fail here.
    test::ScopedLanguage spanish("es");
    const std::pair<double, const char*> cases[] = {
        {96000, "96"}, {44100, "44.1"}, {88200, "88.2"}, {352800, "352.8"}, {2822400, "2822.4"},
    };
    for (const auto& [hz, text] : cases) EXPECT_EQ(PlayerText::rate(hz), text) << hz;
}

TEST(PlayerText, ShortAndLongFormatTexts) {
    SourceFormat hiRes{"FLAC", 96000, 24, 2, false, true};
    // 2822400 Hz is 64 times 44100, hence the expected DSD64.
    SourceFormat dsd{"DSF", 2822400, 1, 2, true, true};
    // A bit depth of 0 leaves only the rate in both texts.
    SourceFormat mp3{"MP3", 44100, 0, 2, false, false};
    Track cd;
    cd.sampleRate = 44100;
    cd.bitDepth = 16;
    struct Case {
        std::optional<SourceFormat> format;
        std::optional<Track> track;
        const char* shortText;
        const char* longText;
    };
    const Case cases[] = {
        {hiRes, std::nullopt, "24/96", "24 bit / 96 kHz"},
        {dsd, std::nullopt, "DSD64", "DSD64 \u00b7 1 bit"},
        {mp3, std::nullopt, "44.1 kHz", "44.1 kHz"},
        {std::nullopt, cd, "16/44.1", "16 bit / 44.1 kHz"},
        {hiRes, cd, "24/96", "24 bit / 96 kHz"},  // the source format wins
        {std::nullopt, std::nullopt, "\u2014", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerText::shortText(c.format, c.track), c.shortText);
        EXPECT_EQ(PlayerText::longText(c.format, c.track), c.longText);
    }
}

TEST(PlayerText, VolumeDecibelsUseTheMinusSign) {
    // The cut-off applies before rounding: -100 reads as minus infinity, yet -99.6 rounds to 100
    // with its sign. Likewise -0.3 keeps its minus after rounding to 0.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {std::nullopt, ""},           {-120, "\u2212\u221e dB"}, {-100, "\u2212\u221e dB"},
        {-99.6, "\u2212100 dB"},      {-12.4, "\u221212 dB"},    {-0.3, "\u22120 dB"},
        {0, "0 dB"},                  {3.6, "4 dB"},             {std::nan(""), ""},
    };
    for (const auto& [db, text] : cases) EXPECT_EQ(PlayerText::volumeDB(db), text) << db.value_or(0);
}

}  // namespace
}  // namespace quavel
