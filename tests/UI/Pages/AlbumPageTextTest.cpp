// The album page's builders as tables: the cover's size and arrangement,
// the header's caption and meta line, the format badges and quality tier, the
// statistics chips, disc headings, the credits' groups and track ranges, the
// technical tiles, and the Spanish dates, region names and sizes.

#include <gtest/gtest.h>

#include "Records/QualityTier.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/PageDates.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

namespace T = AlbumPageText;

// Checks the album page's text builders as plain functions: tracks and info sheets made in memory
// go in, and the strings, sizes and groups that come out are compared with literal values. The
// small factories give lossless 16-bit, 44.1 kHz stereo tracks, so a test changes only the fields
// it is about. The fixture puts each test in Spanish before its body runs, and the tests that need
// English open a second language scope over it. Builders that speak of elapsed time take the
// current time as an argument, which keeps their results independent of the real clock.
Track track(int64_t no, double duration = 200, int64_t disc = 0) {
    Track t;
    t.id = no;
    t.path = "/m/A/" + std::to_string(no) + ".flac";
    t.title = "T" + std::to_string(no);
    t.artist = "Ana";
    t.album = "A";
    t.trackNo = no;
    t.discNo = disc;
    t.duration = duration;
    t.codec = "FLAC";
    t.sampleRate = 44100;
    t.bitDepth = 16;
    t.channels = 2;
    t.lossless = true;
    return t;
}

// A year of 0 stands for an undated album, which the eyebrow shows without the separator or a
// number.
Album albumOf(std::vector<Track> tracks, int64_t year = 1997) { return Album("a", "A", "Ana", year, std::move(tracks)); }

// Wraps the values in a found result. A missing type is therefore still a found sheet, a different
// case from notFound, though both end in the plain "Álbum" caption.
InfoResult<AlbumInfo> sheet(std::optional<std::string> type, std::vector<std::string> secondary = {},
                            std::vector<std::string> labels = {}) {
    AlbumInfo info;
    info.type = std::move(type);
    info.secondaryTypes = std::move(secondary);
    info.labels = std::move(labels);
    return InfoResult<AlbumInfo>::found(info);
}

struct AlbumPageTextTest : ::testing::Test {
    // Built anew with the fixture for each test, so the expected Spanish strings don't depend on
    // the language of the machine or of an earlier test.
    test::ScopedLanguage spanish{"es"};
};

TEST_F(AlbumPageTextTest, CoverSideAndArrangementFollowTheWidth) {
    // From 1100 up the cover takes 33% of the width, with 480 as the most: 1200 gives 396 and 2000
    // stops at 480. Just below, at 1099, the arrangement changes and the side jumps from 363 to
    // 440. A 300-wide page still gets 260.
    const std::pair<double, double> cases[] = {{2000, 480}, {1200, 396}, {1100, 363}, {1099, 440},
                                               {500, 412},  {300, 260}};
    for (auto [width, side] : cases) EXPECT_DOUBLE_EQ(T::coverSide(width), side) << width;
    EXPECT_TRUE(T::wide(1100));
    EXPECT_FALSE(T::wide(1099.5));
}

TEST_F(AlbumPageTextTest, EyebrowAndMetaLine) {
    std::vector<Track> twelve;
    // Six tracks of 240 s and six of 245.17 s add up to 2911.02 s, shown as 48:31. Cutting each
    // track to whole seconds before adding would give 48:30, so the fractions have to survive
    // until the total.
    for (int i = 1; i <= 12; ++i) twelve.push_back(track(i, i <= 6 ? 240 : 245.17, i <= 6 ? 1 : 2));
    const Album a = albumOf(twelve);
    EXPECT_EQ(T::eyebrow(a, std::nullopt), "Álbum · 1997");
    EXPECT_EQ(T::eyebrow(albumOf(twelve, 0), std::nullopt), "Álbum");
    EXPECT_EQ(T::metaLine(a, std::nullopt), "12 pistas · 48:31 · 2 discos");
    struct Case {
        InfoResult<AlbumInfo> info;
        std::string eyebrow;
    };
    // The secondary types decide the wording. Compilation wins over Live, an unhandled one such as
    // Audiobook is passed over for the next, and with none left an album counts as a studio one. A
    // primary type without a translation, such as Mixtape, is shown as it came.
    const Case cases[] = {
        {sheet("Album", {"Compilation", "Live"}), "Álbum recopilatorio · 1997"},
        {sheet("Album", {"Audiobook", "Live"}), "Álbum en directo · 1997"},
        {sheet("Album", {"Audiobook"}), "Álbum de estudio · 1997"},
        {sheet("Single", {"Remix"}), "Single remezclas · 1997"},
        {sheet("Mixtape"), "Mixtape · 1997"},
        {sheet(std::nullopt), "Álbum · 1997"},
        {InfoResult<AlbumInfo>::notFound("x"), "Álbum · 1997"},
    };
    for (const Case& c : cases) EXPECT_EQ(T::eyebrow(a, c.info), c.eyebrow);
    // Of several labels the line names just the first, and an empty list adds no trailing
    // separator.
    EXPECT_EQ(T::metaLine(a, sheet("Album", {}, {"EMI", "Apple"})), "12 pistas · 48:31 · 2 discos · EMI");
    EXPECT_EQ(T::metaLine(a, sheet("Album", {}, {})), "12 pistas · 48:31 · 2 discos");
    EXPECT_EQ(T::metaLine(albumOf({track(1, 245)}), std::nullopt), "1 pista · 4:05");
    // A track without a disc number (0) beside one on disc 1 doesn't make a second disc, so no
    // disc count appears.
    EXPECT_EQ(T::metaLine(albumOf({track(1, 60, 0), track(2, 60, 1)}), std::nullopt), "2 pistas · 2:00");
    // Discs are counted by distinct number, not by the highest: 1 and 3 make two.
    EXPECT_EQ(T::metaLine(albumOf({track(1, 60, 1), track(2, 60, 3)}), std::nullopt), "2 pistas · 2:00 · 2 discos");
    EXPECT_EQ(T::metaLine(albumOf({}), std::nullopt), "0 pistas · 0:00");
}

TEST_F(AlbumPageTextTest, FormatsAndQualityFollowTheTracks) {
    Track hi = track(2);
    hi.bitDepth = 24;
    hi.sampleRate = 96000;
    // The 24/96 track sits between two of 16/44.1 to show that equal formats merge even when
    // apart, in order of first appearance, and that a single hi-res track is enough to lift the
    // whole album's tier.
    const Album mixed = albumOf({track(1), hi, track(3)});
    const auto formats = T::formats(mixed);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].formatLabel(), "FLAC 16/44,1");
    EXPECT_EQ(formats[1].formatLabel(), "FLAC 24/96");
    EXPECT_EQ(T::qualityTier(mixed), QualityTier::hiRes);
    EXPECT_EQ(T::qualityTier(albumOf({track(1)})), QualityTier::hiFi);
    Track mp3 = track(1);
    mp3.lossless = false;
    mp3.codec = "MP3";
    mp3.bitrate = 320;
    EXPECT_EQ(T::qualityTier(albumOf({mp3})), std::nullopt);
    EXPECT_EQ(T::qualityTier(albumOf({})), std::nullopt);
    Track dsd = track(1);
    // DSD is settled ahead of the lossless flag: this track has it off, as the MP3 above does, and
    // still gets a tier.
    dsd.isDSD = true;
    dsd.lossless = false;
    dsd.sampleRate = 2822400;
    EXPECT_EQ(T::qualityTier(albumOf({dsd})), QualityTier::dsd);
}

TEST_F(AlbumPageTextTest, StatisticsChips) {
    using C = T::Chip;
    EXPECT_EQ(T::chips({}, 1000), std::vector<C>({{"play.circle", "Sin escuchar todavía"}}));
    // The statistics are plays, favorites, last listen and date added. A zero count of favorites,
    // a missing last listen and an added time of 0 each leave their chip out instead of showing a
    // zero or a date in 1970.
    EXPECT_EQ(T::chips({1, 0, std::nullopt, 0}, 1000), std::vector<C>({{"play.circle", "1 reproducción"}}));
    const double now = 1e6;
    // The times are seconds: three days and 7200 s before now become "3 días" and "2 horas".
    const auto two = T::chips({2, 1, now - 3 * 86400.0, now - 7200.0}, now);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[0].text, "2 reproducciones");
    EXPECT_EQ(two[1], C({"heart.fill", "1 favorita"}));
    EXPECT_EQ(two[2], C({"clock", "Última escucha hace 3 días"}));
    EXPECT_EQ(two[3], C({"tray.and.arrow.down", "Añadido hace 2 horas"}));
    EXPECT_EQ(T::chips({0, 3, std::nullopt, 0}, 1000)[1].text, "3 favoritas");
}

// Every count reads in the session's language, singular for one.
TEST_F(AlbumPageTextTest, CountsTakeTheirNumberInEachLanguage) {
    using C = T::Chip;
    // The two roles share one string, so the English result "guitar, bass" needs each part
    // translated and the comma kept.
    const Credit bass{"Berta", std::nullopt, {"guitarra, bajo"}, {3}, "Intérpretes"};
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(T::metaLine(albumOf({track(1, 245)}), std::nullopt), "1 track · 4:05");
    EXPECT_EQ(T::metaLine(albumOf({track(1, 60), track(2, 60)}), std::nullopt), "2 tracks · 2:00");
    EXPECT_EQ(T::chips({1, 1, std::nullopt, 0}, 1000), std::vector<C>({{"play.circle", "1 play"}, {"heart.fill", "1 favorite"}}));
    EXPECT_EQ(T::chips({2, 3, std::nullopt, 0}, 1000), std::vector<C>({{"play.circle", "2 plays"}, {"heart.fill", "3 favorites"}}));
    EXPECT_EQ(T::trackList({4}), "track 4");
    EXPECT_EQ(T::trackList({1, 2, 3, 7}), "tracks 1–3, 7");
    EXPECT_EQ(T::roleLine(bass), "guitar, bass · track 3");
    EXPECT_EQ(T::otherAlbumsTip(1), "Appears on 1 more record in your library");
    EXPECT_EQ(T::otherAlbumsTip(2), "Appears on 2 more records in your library");
    EXPECT_EQ(T::creditGroups({bass}).at(0).key, "Intérpretes");  // shown through the table
}

TEST_F(AlbumPageTextTest, DiscHeadingsFollowTheAlbumOrder) {
    using H = std::vector<std::optional<int64_t>>;
    // Numbers the tracks from 1 in the order given, so the list of discs alone describes a case.
    const auto headings = [](std::vector<int64_t> discs) {
        std::vector<Track> tracks;
        for (size_t i = 0; i < discs.size(); ++i) tracks.push_back(track(int64_t(i + 1), 60, discs[i]));
        return T::discHeadings(albumOf(tracks));
    };
    // H(3) is three empty headings, not a heading 3: an album with a single disc value shows none.
    EXPECT_EQ(headings({0, 0, 0}), H(3));
    EXPECT_EQ(headings({1, 1}), H(2));
    EXPECT_EQ(headings({1, 1, 2, 2}), H({1, std::nullopt, 2, std::nullopt}));
    // A heading marks each change of disc along the track order, so a disc that comes back is
    // headed again.
    EXPECT_EQ(headings({1, 2, 1}), H({1, 2, 1}));
    EXPECT_EQ(headings({0, 1}), H({0, 1}));
    EXPECT_EQ(headings({}), H());
}

TEST_F(AlbumPageTextTest, CreditsGroupsAndTrackRanges) {
    // Only numbers rising by one join into a range. The list is neither sorted nor cleared of
    // duplicates, so 5, 4 and 2, 2 stay as given.
    const std::pair<std::vector<int>, std::string> ranges[] = {
        {{1, 2, 3, 7}, "pistas 1–3, 7"}, {{4}, "pista 4"}, {{5, 4}, "pistas 5, 4"}, {{2, 2}, "pistas 2, 2"}};
    for (const auto& [list, text] : ranges) EXPECT_EQ(T::trackList(list), text);

    std::vector<Credit> credits;
    // More people than a group shows: 40 performers are cut to the first 30, P0 to P29, and 20
    // composers to 14.
    for (int i = 0; i < 40; ++i) credits.push_back({"P" + std::to_string(i), {}, {"voz"}, {}, "Intérpretes"});
    for (int i = 0; i < 20; ++i) credits.push_back({"C" + std::to_string(i), {}, {"Música"}, {}, "Composición"});
    credits.push_back({"Mo", {}, {"Mezcla"}, {2}, "Sonido"});
    // This credit has no role and a group outside the other three, and it must not add a fourth
    // group.
    credits.push_back({"Odd", {}, {}, {}, "Otros"});
    const auto groups = T::creditGroups(credits);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].key, "Intérpretes");
    EXPECT_EQ(groups[0].credits.size(), 30u);
    EXPECT_EQ(groups[0].credits[29].name, "P29");
    EXPECT_EQ(groups[1].credits.size(), 14u);
    EXPECT_EQ(groups[2].key, "Sonido");
    EXPECT_TRUE(T::creditGroups({}).empty());

    EXPECT_EQ(T::roleLine({"X", {}, {}, {1, 2}, "Sonido"}), " · pistas 1–2");
    EXPECT_EQ(T::roleLine({"X", {}, {}, {}, "Sonido"}), "");
    EXPECT_EQ(T::roleLine({"X", {}, {"piano", "voz"}, {3}, "Intérpretes"}), "piano, voz · pista 3");
    EXPECT_EQ(T::otherAlbumsTip(1), "Aparece en 1 disco más de tu biblioteca");
    EXPECT_EQ(T::otherAlbumsTip(3), "Aparece en 3 discos más de tu biblioteca");
}

TEST_F(AlbumPageTextTest, TechnicalTiles) {
    const auto titles = [](const Album& a) {
        std::vector<std::string> out;
        for (const auto& t : T::tiles(a)) out.push_back(t.title + "=" + t.value);
        return out;
    };
    using V = std::vector<std::string>;
    Track a = track(1, 100), b = track(2, 100), c = track(3, 100);
    a.size = 1500000;
    b.size = 1500000;
    // Only the third track carries a gain, so the tile can't rely on the first one. The value is
    // an exact tie at one decimal and shows as 7.2, with a true minus sign (U+2212) and a decimal
    // point even in Spanish.
    c.rgAlbum = -7.25;
    c.channels = 6;
    c.bitDepth = 24;
    c.sampleRate = 88200;
    // Resolution and channels come from the best track, while durations and sizes are summed: 3 ×
    // 100 s is 5:00 and two files of 1,500,000 bytes are 3 MB.
    EXPECT_EQ(titles(albumOf({a, b, c})),
              V({"Formato=FLAC 16/44,1 · FLAC 24/88,2", "Resolución=24 bit · 88,2 kHz", "Canales=6 canales",
                 "Duración=5:00", "Tamaño=3 MB", "ReplayGain=\u22127.2 dB"}));
    // Format and duration stay even for an empty album; the other tiles go when they have nothing
    // to show.
    EXPECT_EQ(titles(albumOf({})), V({"Formato=", "Duración=0:00"}));
    Track lossy = track(1);
    lossy.lossless = false;
    lossy.codec = "MP3";
    lossy.bitrate = 320;
    // A gain of 0 is a real value and keeps its tile, unlike a missing one.
    lossy.rgAlbum = 0;
    EXPECT_EQ(titles(albumOf({lossy})), V({"Formato=MP3 320", "Canales=Estéreo", "Duración=3:20", "ReplayGain=+0.0 dB"}));
    Track bare = track(1);
    bare.bitDepth = 0;
    bare.channels = 1;
    EXPECT_EQ(titles(albumOf({bare}))[1], "Resolución=44,1 kHz");
    EXPECT_EQ(titles(albumOf({bare}))[2], "Canales=Mono");
    Track dsd = track(1);
    dsd.isDSD = true;
    dsd.lossless = false;
    dsd.sampleRate = 2822400;
    // Channels directly after the format means that DSD gets no resolution tile. Searching
    // backwards from position 0 tests just the start of the text.
    EXPECT_EQ(titles(albumOf({dsd}))[1].rfind("Canales=", 0), 0u);

    EXPECT_EQ(T::location(albumOf({a}), std::nullopt)->text, "/m/A");
    EXPECT_EQ(T::location(albumOf({a}), std::string("Estudio"))->text, "Biblioteca de «Estudio»");
    EXPECT_EQ(T::location(albumOf({a}), std::string("Estudio"))->symbol, "desktopcomputer");
    EXPECT_FALSE(T::location(albumOf({}), std::nullopt));
}

TEST_F(AlbumPageTextTest, DatesRegionsAndSizesInTheSessionLanguage) {
    EXPECT_EQ(PageDates::longDate("2001-09-10"), "10 de septiembre de 2001");
    // Anything but a full, valid date comes back unchanged, so a bare year from a sheet still
    // reads well.
    EXPECT_EQ(PageDates::longDate("2001"), "2001");
    EXPECT_EQ(PageDates::longDate("2001-09"), "2001-09");
    EXPECT_EQ(PageDates::longDate("2001-13-40"), "2001-13-40");
    EXPECT_EQ(PageDates::countryName("US"), "Estados Unidos");
    EXPECT_EQ(PageDates::countryName("GB"), "Reino Unido");
    EXPECT_EQ(PageDates::countryName("QQ"), std::nullopt);
    EXPECT_EQ(PageDates::countryName("../x"), std::nullopt);
    EXPECT_EQ(PageDates::relative(1000 - 86400, 1000), "hace 1 día");
    // Units are decimal, 1000 to the step, with at most one decimal and no trailing zero:
    // 1,234,567 bytes is 1,2 MB and 3,000,000,000 is 3 GB.
    const std::pair<int64_t, std::string> sizes[] = {
        {1, "1 byte"}, {999, "999 bytes"}, {532000, "532 kB"}, {1234567, "1,2 MB"}, {3000000000, "3 GB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(PageDates::byteCount(bytes), text);
    // Now, or a moment ahead of the clock, is never a time to come.
    for (const double when : {1000.0, 1000.4, 999.5, 1000 + 3600.0})
        EXPECT_EQ(PageDates::relative(when, 1000), "ahora mismo") << when;
    // One whole second is the first age that is counted; the half second above still reads as now.
    EXPECT_EQ(PageDates::relative(1000 - 1, 1000), "hace 1 segundo");
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(PageDates::byteCount(1234567), "1.2 MB");
    EXPECT_EQ(PageDates::longDate("2001-09-10"), "September 10, 2001");
    EXPECT_EQ(PageDates::countryName("ES"), "Spain");
    EXPECT_EQ(PageDates::relative(1000 - 8 * 60, 1000), "8 minutes ago");
    EXPECT_EQ(PageDates::relative(1000 + 5, 1000), "just now");
}

}  // namespace
}  // namespace quavel
