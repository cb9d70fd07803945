// The now-playing window's texts: state word, album line, quality tier and
// the information grid's eleven rows, in Spanish and in English.

#include <gtest/gtest.h>

#include "UI/PlayerWindows/NowPlayingInfo.h"
#include "UI/PlayerWindows/WindowFixture.h"

namespace quavel {
namespace {

using test::windowTrack;

// Indexing with at() makes a row that is not there throw and fail the test, where operator[] would
// read past the end.
std::string value(const std::vector<NowPlayingInfo::Row>& rows, size_t i) { return rows.at(i).value; }

// The number of tracks is what matters to the callers: the grid's first row shows it as the total,
// so albumOf(12) ends in "de 12".
Album albumOf(int tracks) {
    std::vector<Track> list;
    for (int i = 0; i < tracks; ++i) list.push_back(windowTrack("T" + std::to_string(i)));
    return Album("a", "Sunday at the Village Vanguard", "Bill Evans Trio", 1961, list);
}

// One status is changed step by step, so each expectation also rests on the flags set before it;
// reordering the steps changes what is tested.
TEST(NowPlayingInfo, StateWordFollowsPlayingAndPaused) {
    test::ScopedLanguage spanish{"es"};
    CoreStatus s;
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Detenido");
    s.playing = true;
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Reproduciendo");
    s.paused = true;
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "En pausa");
    // The paused flag is still set here: without playing it does not count, and the word is the
    // stopped one.
    s.playing = false;
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Detenido");
    // The output waited for: it plays by itself once it takes audio; a pause ends the wait.
    s.awaitingDevice = true;
    // Paused is still true from above and outranks the wait; clearing it below lets the waiting
    // word appear.
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Detenido");
    s.paused = false;
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Esperando");
    s.playing = true;
    // Waiting also outranks playing, so the word stays the same with both flags set.
    EXPECT_EQ(NowPlayingInfo::stateWord(s), "Esperando");
}

// Year 0 stands for no year, and the separator goes with it.
TEST(NowPlayingInfo, AlbumLineAddsAYearAboveZero) {
    Track t = windowTrack("A");
    t.year = 0;
    EXPECT_EQ(NowPlayingInfo::albumLine(t), "Sunday at the Village Vanguard");
    t.year = 1977;
    EXPECT_EQ(NowPlayingInfo::albumLine(t), "Sunday at the Village Vanguard \u00b7 1977");
}

TEST(NowPlayingInfo, TheSourceDecidesTheTier) {
    const Track cd = windowTrack("Cd", 44100, 16);
    // With no source format the tier comes from the track's own 44.1 kHz and 16 bits.
    EXPECT_EQ(NowPlayingInfo::tier(std::nullopt, cd), QualityTier::hiFi);
    EXPECT_EQ(NowPlayingInfo::tier(SourceFormat{"FLAC", 48000, 16, 2, false, true}, cd), QualityTier::hiFi);
    // The source's 24 bits lift the tier although the track itself says 16; the detail reads bits,
    // then kHz.
    EXPECT_EQ(NowPlayingInfo::tier(SourceFormat{"FLAC", 48000, 24, 2, false, true}, cd), QualityTier::hiRes);
    EXPECT_EQ(NowPlayingInfo::detail(SourceFormat{"FLAC", 48000, 24, 2, false, true}, cd), "24/48");
}

TEST(NowPlayingInfo, GridRows) {
    test::ScopedLanguage spanish{"es"};
    Track t = windowTrack("Gloria's Step", 44100, 16);
    t.path = "/music/Bill Evans/03 Gloria's Step.flac";
    t.trackNo = 0;
    t.rgTrack = -6.5;
    CoreStatus idle;
    const auto rows = NowPlayingInfo::rows(t, idle, albumOf(12));
    // This has to stop the test on a mismatch, because the loop below indexes the rows unchecked.
    ASSERT_EQ(rows.size(), 11u);
    const std::vector<std::string> labels = {"Pista", "Disco", "Género", "Formato", "Canales", "Tasa de bits",
                                             "Duración", "Tamaño", "Salida", "ReplayGain", "Archivo"};
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(rows[i].label, labels[i]);
    // Track number 0 becomes a dash, but the album's total is still shown.
    EXPECT_EQ(value(rows, 0), "\u2014 de 12");
    EXPECT_EQ(value(rows, 1), "1");
    EXPECT_EQ(value(rows, 2), "Jazz");
    EXPECT_EQ(value(rows, 3), "FLAC \u00b7 44,1 kHz \u00b7 16 bits");
    EXPECT_EQ(value(rows, 4), "Estéreo");
    EXPECT_EQ(value(rows, 5), "2.304 kbps");
    EXPECT_EQ(value(rows, 6), "3:20");
    EXPECT_EQ(value(rows, 7), "58,4 MB");
    EXPECT_EQ(value(rows, 8), "\u2014");
    // The gain keeps a decimal point in Spanish, unlike the sample rate and the file size above,
    // which take a comma.
    EXPECT_EQ(value(rows, 9), "\u22126.50 dB (pista)");  // the minus sign, never a hyphen
    EXPECT_EQ(value(rows, 10), "03 Gloria's Step.flac");
}

TEST(NowPlayingInfo, RowEdgeCases) {
    test::ScopedLanguage spanish{"es"};
    Track t = windowTrack("A");
    t.trackNo = 3;
    t.discNo = 0;
    t.genre = "";
    t.bitrate = 0;
    // A gain of zero is a real value and prints with a plus sign; only an absent one, as after the
    // reset below, gives a dash.
    t.rgTrack = 0.0;
    t.channels = 6;
    CoreStatus s = test::PlayerHarness::playing(0, 1);
    s.output.deviceName = "Topping D90";
    s.output.deviceRate = 96000;
    s.output.exclusive = true;
    auto rows = NowPlayingInfo::rows(t, s, std::nullopt);
    EXPECT_EQ(value(rows, 0), "3");  // no album found: the number alone
    EXPECT_EQ(value(rows, 1), "\u2014");
    EXPECT_EQ(value(rows, 2), "\u2014");
    EXPECT_EQ(value(rows, 4), "6");
    EXPECT_EQ(value(rows, 5), "\u2014");
    EXPECT_EQ(value(rows, 8), "Topping D90 \u00b7 96 kHz \u00b7 Hog");
    EXPECT_EQ(value(rows, 9), "+0.00 dB (pista)");
    t.rgTrack.reset();
    t.channels = 1;
    s.output.exclusive = false;
    rows = NowPlayingInfo::rows(t, s, std::nullopt);
    EXPECT_EQ(value(rows, 4), "1");
    EXPECT_EQ(value(rows, 8), "Topping D90 \u00b7 96 kHz");
    EXPECT_EQ(value(rows, 9), "\u2014");
}

TEST(NowPlayingInfo, FormatValues) {
    // The DSD number is the rate over 44100: 2822400 / 44100 = 64.
    Track dsd = windowTrack("Dsd", 2822400, 1, "DSF");
    dsd.isDSD = true;
    // With a bit depth of 0 the format ends after the sample rate.
    Track mp3 = windowTrack("Mp3", 44100, 0, "MP3");
    {
        test::ScopedLanguage spanish{"es"};
        EXPECT_EQ(NowPlayingInfo::formatValue(dsd), "DSF \u00b7 DSD64 \u00b7 2,8224 MHz");
        EXPECT_EQ(NowPlayingInfo::formatValue(mp3), "MP3 \u00b7 44,1 kHz");
    }
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(NowPlayingInfo::formatValue(dsd), "DSF \u00b7 DSD64 \u00b7 2.8224 MHz");
    Track t = windowTrack("A");
    const auto rows = NowPlayingInfo::rows(t, CoreStatus{}, albumOf(9));
    EXPECT_EQ(rows[0].label, "Track");
    EXPECT_EQ(value(rows, 0), "3 of 9");
    EXPECT_EQ(rows[9].label, "ReplayGain");
    EXPECT_EQ(value(rows, 4), "Stereo");
}

}  // namespace
}  // namespace quavel
