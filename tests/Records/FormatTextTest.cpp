#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "Records/FormatText.h"
#include "support/CommaLocale.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

TEST(FormatText, DsdName) {
    EXPECT_EQ(FormatText::dsdName(2822400), "DSD64");
    EXPECT_EQ(FormatText::dsdName(5644800), "DSD128");
    EXPECT_EQ(FormatText::dsdName(11289600), "DSD256");
    EXPECT_EQ(FormatText::dsdName(22050), "DSD1");  // 0.5 rounds away from zero
    EXPECT_EQ(FormatText::dsdName(0), "DSD0");
}

TEST(FormatText, KHzPerLanguage) {
    struct Case {
        double hz;
        const char* es;
        const char* en;
    };
    const Case cases[] = {
        {96000, "96 kHz", "96 kHz"},
        {44100, "44,1 kHz", "44.1 kHz"},
        {22050, "22,1 kHz", "22.1 kHz"},  // one decimal, rounded
        {44100.9, "44,1 kHz", "44.1 kHz"},
        {2822400, "2822,4 kHz", "2822.4 kHz"},
        {0, "\u2014", "\u2014"},
        {-1, "\u2014", "\u2014"},
        {std::nan(""), "\u2014", "\u2014"},
    };
    for (const char* lang : {"es", "en"}) {
        test::ScopedLanguage scope(lang);
        for (const auto& c : cases)
            EXPECT_EQ(FormatText::kHz(c.hz), std::string(lang) == "es" ? c.es : c.en) << c.hz << " " << lang;
    }
}

TEST(FormatText, KHzIgnoresTheCLocale) {
    // Qt sets the C locale from the environment; a desktop with a decimal
    // comma must not leak it into English texts.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    ASSERT_TRUE(test::useCommaLocale());
    test::ScopedLanguage en("en");
    EXPECT_EQ(FormatText::kHz(44100), "44.1 kHz");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatText, Duration) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},
        {247, "4:07"},
        {59.99, "0:59"},
        {3599.9, "59:59"},
        {3600, "1:00:00"},
        {3723, "1:02:03"},
        {360000, "100:00:00"},
        {-1, "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
        {std::nan(""), "0:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatText::duration(seconds), text) << seconds;
    EXPECT_FALSE(FormatText::duration(1e300).empty());  // absurd values still give a text
}

// Numbers as the interface writes them: U+2212 for a minus, and a value that
// rounds to zero written as zero is, whatever its sign.
TEST(FormatText, NumbersWithTheMinusSignAndNoSignedZero) {
    const double nan = std::nan("");
    const struct {
        const char* format;
        std::initializer_list<double> values;
        const char* text;
    } cases[] = {
        {"%.1f dB", {-6.46}, "\u22126.5 dB"},
        {"%.1f dB", {-0.04}, "0.0 dB"},
        {"%.1f dB", {-0.0}, "0.0 dB"},
        {"%+.1f dB", {-0.04}, "+0.0 dB"},
        {"%+.1f dB", {0.04}, "+0.0 dB"},
        {"%+.1f dB", {-0.05001}, "\u22120.1 dB"},
        {"%.0f Hz \u00B7 %.0f dB", {700, -4.5}, "700 Hz \u00B7 \u22124 dB"},
        {"%.0f %%", {-0.4}, "0 %"},
        {"%.2f s \u00B7 %@ \u00B7 %.1f", {0.5, -1}, "0.50 s \u00B7 %@ \u00B7 \u22121.0"},
        {"%.1f %.1f", {1}, "1.0 %.1f"},  // a conversion without a value stays as written
        {"%g", {-1e-7}, "\u22121e\u221207"},
        {"%.1f", {nan}, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatText::numbers(c.format, c.values), c.text) << c.format;
}

}  // namespace
}  // namespace quavel
