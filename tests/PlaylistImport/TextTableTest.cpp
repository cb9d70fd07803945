#include <gtest/gtest.h>

#include <QString>

#include "PlaylistImport/PlaylistImport.h"
#include "PlaylistTestFiles.h"
#include "support/TestEnvironment.h"

namespace quavel::PlaylistImport {
namespace {

using Cells = std::vector<std::vector<std::string>>;


struct CsvCase {
    const char* name;
    std::string text;
    Cells cells;
};

class CsvSplit : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvSplit, GivesFields) { EXPECT_EQ(csv(GetParam().text), GetParam().cells); }

const CsvCase kCsvCases[] = {
    {"SemicolonsBeatCommasInFields", "Title;Artist;Album\nA, b;C, d;E\n",
     {{"Title", "Artist", "Album"}, {"A, b", "C, d", "E"}}},
    {"Tabs", "a\tb\tc\n1\t2\t3", {{"a", "b", "c"}, {"1", "2", "3"}}},
    {"MoreCommasMakeTheComma", "a,b,c;d\n", {{"a", "b", "c;d"}}},
    {"TieKeepsSemicolon", "a;b,c\n", {{"a", "b,c"}}},
    {"TieOfTabAndSemicolonKeepsSemicolon", "a;b\tc\n", {{"a", "b\tc"}}},
    {"NoSeparatorGivesSemicolon", "a,b\n", {{"a", "b"}}},
    {"QuotedSeparatorsCountInFirstLine", "\"a;b;c\",d\n", {{"a;b;c,d"}}},
    {"QuotedSeparator", "\"x, y\",z\n", {{"x, y", "z"}}},
    {"DoubledQuote", "\"say \"\"hi\"\"\",b\n", {{"say \"hi\"", "b"}}},
    {"QuotedLineBreaks", "h,i\n\"line1\nline2\",b\r\nc,d", {{"h", "i"}, {"line1\nline2", "b"}, {"c", "d"}}},
    {"QuotedCrLfKept", "h,i\n\"a\r\nb\",c\n", {{"h", "i"}, {"a\r\nb", "c"}}},
    // The first line ends at the first line feed, even one inside quotes.
    {"FirstLineEndsInsideQuotes", "\"a\nb\",c\n", {{"a\nb,c"}}},
    {"QuoteMidFieldOpensQuotes", "ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
    {"LoneCarriageReturnIgnored", "a\rb,c\n", {{"ab", "c"}}},
    {"CrLfRows", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"NoFinalLineBreak", "a,b", {{"a", "b"}}},
    {"EmptyRowsDropped", "a,b\n,\n\n\"\",\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"ByteOrderMarksTrimmedNothingElse", "\xEF\xBB\xBFTitle, Artist \n", {{"Title", " Artist "}}},
    {"EmptyText", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CsvSplit, testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TableCase {
    const char* name;
    Cells cells;
    std::vector<Row> rows;
};

class TableRows : public testing::TestWithParam<TableCase> {};

TEST_P(TableRows, GivesRows) { EXPECT_EQ(table(GetParam().cells, "/l/list.csv"), GetParam().rows); }

const TableCase kTableCases[] = {
    {"HeaderOnly", {{"Nombre", "Artista"}}, {}},
    {"NoRowsAtAll", {}, {}},
    {"SpanishHeadersWithAccents",
     {{" Título ", "ARTISTA", "Álbum", "Duración", "Ruta"}, {"Brisa", "Marta Sol", "Mar", "4:05", "/m/a.flac"}},
     {{"Brisa", "Marta Sol", "Mar", "/m/a.flac", 245}}},
    {"NumberColumnIsNotTheTitle", {{"Track #", "Title", "Artist"}, {"1", "Brisa", "Marta"}}, {{"Brisa", "Marta", "", "", 0}}},
    {"ExactNameBeatsContainingOne", {{"Track", "Name"}, {"7", "Brisa"}}, {{"Brisa", "", "", "", 0}}},
    {"ContainedNames", {{"Track Name", "Artist Name", "Album Name", "Time"}, {"Brisa", "Marta", "Mar", "245"}},
     {{"Brisa", "Marta", "Mar", "", 245}}},
    {"AlbumArtistOnlyWithoutArtist", {{"Album Artist", "Title"}, {"X", "Song"}}, {{"Song", "X", "", "", 0}}},
    {"ArtistBeforeAlbumArtist", {{"Album Artist", "Artist", "Title"}, {"B", "A", "S"}}, {{"S", "A", "", "", 0}}},
    {"AlbumColumnSkipsAlbumArtist", {{"Album Artist", "Album Title", "Song"}, {"B", "Mar", "S"}},
     {{"S", "B", "Mar", "", 0}}},
    {"PathOnly", {{"Location"}, {"file:///m/a%20b.flac"}, {"FILE:///m/c.flac"}, {"rel/x.flac"}},
     {{"", "", "", "/m/a b.flac", 0}, {"", "", "", "FILE:///m/c.flac", 0}, {"", "", "", "rel/x.flac", 0}}},
    {"FieldsTrimmedShortRowsPadded", {{"Title", "Artist", "Album"}, {"\tBrisa\xC2\xA0", " Marta "}, {"Solo"}},
     {{"Brisa", "Marta", "", "", 0}, {"Solo", "", "", "", 0}}},
    {"RowsWithoutTitleAndPathDropped", {{"Title", "Artist", "File"}, {"", "Nobody", ""}, {"", "", "/a.flac"}},
     {{"", "", "", "/a.flac", 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableRows, testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableRows, DurationForms) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"4:05", 245},    {"3:25", 205},    {"1:02:03", 3723}, {"245", 245}, {"3,5", 3.5},
        {"0,0025", 216},  {"", 0},          {"abc", 0},        {"::4:05", 245}, {"1:x:5", 65},
        {"0", 0},         {"1", 1},
    };
    for (const auto& [cell, seconds] : cases) {
        const auto got = table({{"Title", "Duration"}, {"T", cell}}, "/l/x.csv");
        ASSERT_EQ(got.size(), 1u) << cell;
        EXPECT_NEAR(got[0].duration, seconds, 1e-9) << cell;
    }
    const auto day = table({{"Title", "Length"}, {"T", "0,0028356"}}, "/l/x.csv");
    EXPECT_NEAR(day[0].duration, 245, 0.01);
}

TEST(TableRows, NoTitleOrPathColumnFailsNamingTheFile) {
    try {
        table({{"Foo", "Bar"}, {"x", "y"}}, "/l/Mis listas.csv");
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), Failure::Kind::noColumns);
        EXPECT_EQ(f.fileName(), "Mis listas.csv");
        EXPECT_NE(std::string(f.what()).find("Mis listas.csv"), std::string::npos) << f.what();
    }
}

// The same table written in several encodings reads the same.
std::string encodeUtf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += bigEndian ? char(u >> 8) : char(u & 0xFF);
        out += bigEndian ? char(u & 0xFF) : char(u >> 8);
    }
    return out;
}

TEST(TextTableFile, EncodingsQuotesAndLineBreaks) {
    const std::string utf8 =
        "T\xC3\xADtulo;Artista;\xC3\x81lbum;Duraci\xC3\xB3n\r\n"
        "\"Canci\xC3\xB3n; azul\";\"Jos\xC3\xA9 \"\"Pepe\"\"\";\"Mar\nde Fondo\";3:25\r\n"
        "Brisa;Marta;;245\r\n";
    const std::vector<Row> expected = {{"Canción; azul", "José \"Pepe\"", "Mar\nde Fondo", "", 205},
                                       {"Brisa", "Marta", "", "", 245}};
    const std::string latin1 = QString::fromUtf8(utf8.c_str()).toLatin1().toStdString();
    ASSERT_NE(latin1, utf8);

    const std::string dir = test::makeTempDir("csv");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf8.csv", utf8},
        {"bom.csv", "\xEF\xBB\xBF" + utf8},
        {"latin1.txt", latin1},
        {"le.tsv", encodeUtf16(utf8, false)},
        {"be.CSV", encodeUtf16(utf8, true)},
    };
    for (const auto& [name, bytes] : files) {
        test::writeFile(dir + "/" + name, bytes);
        EXPECT_EQ(rows(dir + "/" + name), expected) << name;
    }
}

TEST(TextTableFile, Utf16TabSeparatedExport) {
    const std::string dir = test::makeTempDir("csv");
    test::writeFile(dir + "/export.txt", encodeUtf16("Name\tArtist\tTime\n\xE6\x9D\xB1\xE4\xBA\xAC\tX\t200\n", false));
    EXPECT_EQ(rows(dir + "/export.txt"), (std::vector<Row>{{"東京", "X", "", "", 200}}));
}

}  // namespace
}  // namespace quavel::PlaylistImport
