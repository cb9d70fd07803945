/*
 * Checks how M3U text becomes rows and how playlist files are read. The table cases pass text
 * straight to m3u() with a made-up playlist path, which serves to resolve relative entries. The
 * M3uFile tests write real files to a temporary folder and call rows(), which also covers text
 * encoding, the size cap and failures. Through both, an #EXTINF line fills a pending entry that
 * the next path line completes and resets.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "PlaylistImport/PlaylistImport.h"
#include "PlaylistTestFiles.h"
#include "support/TestEnvironment.h"

namespace quavel::PlaylistImport {
namespace {


// The name becomes part of the test's name, so it must be unique and hold just letters, digits or
// underscores.
struct M3uCase {
    const char* name;
    std::string text;
    std::vector<Row> rows;
};

class M3uText : public testing::TestWithParam<M3uCase> {};

TEST_P(M3uText, GivesRows) {
    EXPECT_EQ(m3u(GetParam().text, "/Users/u/Lists/mix.m3u"), GetParam().rows);
}

// Each expected row lists title, artist, an empty third field, path and seconds. Blanks are
// trimmed from whole lines, not from the parts inside: "A  -  B " loses its last space, then
// splits at the first " - " into artist "A " and title " B". Percent escapes are decoded in file
// URLs but kept in plain paths. With nothing before the comma, "Song" is the only part left and is
// taken as the duration, which gives 0 and no title.
const M3uCase kM3uCases[] = {
    {"ExtinfArtistTitleAndRelativePath", "#EXTM3U\n#EXTINF:245,Marta Sol - Brisa\n../Music/a.flac\n",
     {{"Brisa", "Marta Sol", "", "/Users/u/Music/a.flac", 245}}},
    {"FileUrlIsDecoded", "file:///Users/u/M%C3%BAsica/b.flac", {{"", "", "", "/Users/u/Música/b.flac", 0}}},
    {"FileUrlEscapesGiveRawBytes", "file:///m/%FF.flac", {{"", "", "", "/m/\xFF.flac", 0}}},
    {"AbsolutePathAsItStands", "/x/y%20z.mp3", {{"", "", "", "/x/y%20z.mp3", 0}}},
    {"DotSegmentsRemoved", "./sub/../c.flac\nsub//d.flac", {{"", "", "", "/Users/u/Lists/c.flac", 0},
                                                             {"", "", "", "/Users/u/Lists/sub/d.flac", 0}}},
    {"DotDotStopsAtRoot", "../../../../x.flac", {{"", "", "", "/x.flac", 0}}},
    {"OtherSchemeIsRelative", "http://host/x.mp3", {{"", "", "", "/Users/u/Lists/http:/host/x.mp3", 0}}},
    {"SecondExtinfWinsButKeepsEarlierTitle", "#EXTINF:100,A - T1\n#EXTINF:200\n/x.mp3",
     {{"T1", "A", "", "/x.mp3", 200}}},
    {"SecondExtinfTitleWins", "#EXTINF:100,T1\n#EXTINF:200,T2\n/x.mp3", {{"T2", "", "", "/x.mp3", 200}}},
    {"PendingEntryResetAfterEachPath", "#EXTINF:100,A - T1\n/x.mp3\n/y.mp3",
     {{"T1", "A", "", "/x.mp3", 100}, {"", "", "", "/y.mp3", 0}}},
    {"LeadingCommaLeavesOnlyOnePart", "#EXTINF:,Song\n/a.mp3", {{"", "", "", "/a.mp3", 0}}},
    {"CommaInsideSecondPart", "#EXTINF:200,A, B - C\n/a.mp3", {{"C", "A, B", "", "/a.mp3", 200}}},
    {"OnlyFirstDashSeparatesArtist", "#EXTINF:-1,A - B - C\n/a.mp3", {{"B - C", "A", "", "/a.mp3", -1}}},
    {"ExponentDuration", "#EXTINF:2.5e2,X\n/a.mp3", {{"X", "", "", "/a.mp3", 250}}},
    {"SpaceBeforeDurationIsNoNumber", "#EXTINF: 245,X\n/a.mp3", {{"X", "", "", "/a.mp3", 0}}},
    {"TitleAndArtistNotTrimmed", "#EXTINF:5,A  -  B \n/a.mp3", {{" B", "A ", "", "/a.mp3", 5}}},
    {"CrLfBomAndBlanksAroundLines",
     "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:10,T\r\n\t/a b.mp3 \xC2\xA0\r\n\r\n",
     {{"T", "", "", "/a b.mp3", 10}}},
    {"UnicodeLineSeparators", "/a.mp3\xE2\x80\xA8/b.mp3\xC2\x85/c.mp3",
     {{"", "", "", "/a.mp3", 0}, {"", "", "", "/b.mp3", 0}, {"", "", "", "/c.mp3", 0}}},
    {"CommentsAndTrailingExtinfGiveNothing", "#EXTM3U\n# a comment\n#EXTINF:5,Lost\n", {}},
    {"EmptyText", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, M3uText, testing::ValuesIn(kM3uCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(M3uFile, ExtensionInAnyCaseAndLatin1Text) {
    const std::string dir = test::makeTempDir("m3u");
    // A lone E9 or F3 byte here is not valid UTF-8, so the text is read as Latin-1. The path is
    // converted as well as the title, and the song itself need not exist.
    test::writeFile(dir + "/Viaje.M3U8", "#EXTINF:61,Jos\xE9 - Canci\xF3n\nCanci\xF3n.mp3\n");
    EXPECT_EQ(rows(dir + "/Viaje.M3U8"),
              (std::vector<Row>{{"Canción", "José", "", dir + "/Canción.mp3", 61}}));
}

TEST(M3uFile, Utf16WithByteOrderMark) {
    const std::string dir = test::makeTempDir("m3u");
    // "#EXTINF:3,Ñu\n/ñ.mp3\n" in UTF-16 big-endian after its byte-order mark.
    const std::string text = "#EXTINF:3,\xC3\x91u\n/\xC3\xB1.mp3\n";
    std::string be = "\xFE\xFF";
    // Each character here fits one 16-bit unit, written high byte first: U+00D1 becomes 00 D1.
    for (const char16_t c : u"#EXTINF:3,\u00D1u\n/\u00F1.mp3\n") {
        // Looping over a literal also visits its terminating zero, which must not reach the file.
        if (c == 0) break;
        be += char(c >> 8);
        be += char(c & 0xFF);
    }
    test::writeFile(dir + "/u.m3u", be);
    EXPECT_EQ(rows(dir + "/u.m3u"), m3u(text, dir + "/u.m3u"));
    // Two empty results would also compare equal above, so the row itself is checked too.
    ASSERT_EQ(rows(dir + "/u.m3u").size(), 1u);
    EXPECT_EQ(rows(dir + "/u.m3u")[0].title, "\xC3\x91u");
}

TEST(M3uFile, OverTheSizeCapIsUnreadable) {
    const std::string dir = test::makeTempDir("m3u");
    // A run of slashes is one absolute path and so one row. With the cap at 16 bytes, a file of
    // exactly 16 is still read and one of 17 is refused.
    test::writeFile(dir + "/big.m3u", std::string(17, '/'));
    test::writeFile(dir + "/fits.m3u", std::string(16, '/'));
    Limits limits;
    limits.textBytes = 16;
    EXPECT_EQ(rows(dir + "/fits.m3u", limits).size(), 1u);
    try {
        rows(dir + "/big.m3u", limits);
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), Failure::Kind::unreadable);
        EXPECT_EQ(f.fileName(), "big.m3u");
    }
}

TEST(M3uFile, MissingFileFolderAndFifoAreUnreadable) {
    const std::string dir = test::makeTempDir("m3u");
    // If this failed unnoticed, the folder case would just test a missing file again.
    ASSERT_EQ(::mkdir((dir + "/folder.m3u").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.m3u").c_str(), 0600), 0);  // opening it for reading must not block
    for (const char* name : {"/none.m3u", "/folder.m3u", "/pipe.m3u"}) {
        try {
            rows(dir + name);
            // Records the failure without leaving the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << " gave no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind(), Failure::Kind::unreadable) << name;
            // The name is searched for without its leading slash, which is there to join it to the
            // folder.
            EXPECT_NE(std::string(f.what()).find(std::string(name + 1)), std::string::npos) << f.what();
        }
    }
}

}  // namespace
}  // namespace quavel::PlaylistImport
