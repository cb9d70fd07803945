// The texts the mini and full players share: codec tag, quality word,
// metadata line and the repeat button's symbol and help.

#include <gtest/gtest.h>

#include "UI/PlayerWindows/PlayerWindowText.h"
#include "UI/PlayerWindows/WindowFixture.h"

namespace quavel {
namespace {

using test::windowTrack;

// The tag comes from the source's codec when there is one, else from the track's, and is a dash
// with neither. Both are shown in upper case, so "alac" reads "ALAC".
TEST(PlayerWindowText, CodecTagPrefersTheSource) {
    const Track alac = windowTrack("A", 44100, 16, "alac");
    EXPECT_EQ(PlayerWindowText::codecTag(std::nullopt, std::nullopt), "\u2014");
    EXPECT_EQ(PlayerWindowText::codecTag(std::nullopt, alac), "ALAC");
    EXPECT_EQ(PlayerWindowText::codecTag(SourceFormat{"flac", 44100, 16, 2, false, true}, alac), "FLAC");
}

TEST(PlayerWindowText, QualityWord) {
    Track dsd = windowTrack("D", 2822400, 1, "DSF");
    // The word must come from this flag: the codec is "DSF" and one bit per sample would fit no
    // other case.
    dsd.isDSD = true;
    const struct {
        std::optional<SourceFormat> source;
        std::optional<Track> track;
        std::string word;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, windowTrack("A", 44100, 16), "HI-FI"},
        {std::nullopt, windowTrack("A", 96000, 24), "HI-RES"},
        {std::nullopt, windowTrack("A", 44100, 0, "MP3"), "MP3"},
        {std::nullopt, dsd, "DSD"},
        {SourceFormat{"FLAC", 48000, 24, 2, false, true}, windowTrack("A", 44100, 16), "HI-RES"},
        {SourceFormat{"FLAC", 88200, 16, 2, false, true}, std::nullopt, "HI-RES"},
        {SourceFormat{"FLAC", 48000, 16, 2, false, true}, windowTrack("A", 96000, 24), "HI-FI"},
        {SourceFormat{"aac", 44100, 0, 2, false, false}, std::nullopt, "AAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerWindowText::qualityWord(c.source, c.track), c.word);
}

TEST(PlayerWindowText, MetaLine) {
    test::ScopedLanguage spanish{"es"};
    Track t = windowTrack("A");
    const Album twelve("a", "X", "Y", 1961, std::vector<Track>(12, t));
    const Album one("b", "X", "Y", 1961, std::vector<Track>(1, t));
    EXPECT_EQ(PlayerWindowText::meta(t, twelve), "1961  \u2022  Jazz  \u2022  12 pistas");
    EXPECT_EQ(PlayerWindowText::meta(t, one), "1961  \u2022  Jazz  \u2022  1 pista");
    // The year is read from the track, not the album, which still holds 1961. A zero year or empty
    // genre drops out together with its separator.
    t.year = 0;
    t.genre = "";
    EXPECT_EQ(PlayerWindowText::meta(t, twelve), "12 pistas");
    EXPECT_EQ(PlayerWindowText::meta(t, std::nullopt), "");
    t.genre = " Jazz ";  // as stored
    EXPECT_EQ(PlayerWindowText::meta(t, std::nullopt), " Jazz ");
}

TEST(PlayerWindowText, Repeat) {
    test::ScopedLanguage spanish{"es"};
    EXPECT_EQ(PlayerWindowText::repeatSymbol(RepeatMode::off), "repeat");
    EXPECT_EQ(PlayerWindowText::repeatSymbol(RepeatMode::all), "repeat");
    EXPECT_EQ(PlayerWindowText::repeatSymbol(RepeatMode::one), "repeat.1");
    EXPECT_EQ(PlayerWindowText::repeatHelp(RepeatMode::off), "Repetir: no");
    EXPECT_EQ(PlayerWindowText::repeatHelp(RepeatMode::all), "Repetir: toda la cola");
    EXPECT_EQ(PlayerWindowText::repeatHelp(RepeatMode::one), "Repetir: esta canción");
    // Declared while the Spanish scope is still alive, so the inner language has to win, and the
    // help text must be looked up on each call.
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(PlayerWindowText::repeatHelp(RepeatMode::all), "Repeat: whole queue");
}

}  // namespace
}  // namespace quavel
