#include <gtest/gtest.h>

#include "PlaylistImport/PlaylistImport.h"
#include "PlaylistImport/XlsxReader.h"
#include "PlaylistTestFiles.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::PlaylistImport {
namespace {

using Cells = std::vector<std::vector<std::string>>;
using Members = std::vector<std::pair<std::string, std::string>>;


class Workbook : public testing::Test {
protected:
    std::string make(const Members& members, const std::string& name = "book.xlsx") {
        const std::string path = dir_ + "/" + name;
        test::writeZip(path, members);
        return path;
    }
    Cells cells(const Members& members, const Limits& limits = {}) { return xlsx(make(members), limits); }

    // Runs `read` and returns the kind of Failure it threw.
    template <class F>
    std::optional<Failure::Kind> failure(F read) {
        try {
            read();
        } catch (const Failure& f) {
            return f.kind();
        }
        return std::nullopt;
    }

    const std::string dir_ = test::makeTempDir("xlsx");
};

const std::string kSheet1 = "xl/worksheets/sheet1.xml";
const std::string kShared = "xl/sharedStrings.xml";
const std::string kRels = "xl/_rels/workbook.xml.rels";

TEST_F(Workbook, WrittenBySpreadsheetLibrary) {
    // A workbook as a real writer makes it: shared strings, numbers, a time of day.
    const std::string path = dir_ + "/Exportada.xlsx";
    const std::string script = R"(
import datetime, sys
try:
    import openpyxl
except ImportError:  # a python3 on PATH other than Debian's, which has the package
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Título", "Artista", "Álbum", "Duración", "Ubicación", "Track #"])
ws.append(["Canción Azul", "Los Faros", "Mar de Fondo", datetime.time(0, 4, 5), "file:///m/Los%20Faros/01.flac", 1])
ws.append(["Brisa", "Marta Sol", None, 245, None, 2])
ws.append([None, None, None, None, None, None])
ws.append(["Tom & Jerry <live>", None, "Canción Azul", "3:25", "/m/t.mp3", 3])
wb.save(sys.argv[1])
)";
    const auto made = test::runTool("python3", {"-c", script, path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // "Ubicación" names no column the reader knows, so no row has a path.
    const auto got = rows(path);
    const std::vector<Row> expected = {
        {"Canción Azul", "Los Faros", "Mar de Fondo", "", 245},
        {"Brisa", "Marta Sol", "", "", 245},
        {"Tom & Jerry <live>", "", "Canción Azul", "", 205},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].duration, expected[i].duration, 1e-6) << i;
        Row same = got[i];
        same.duration = expected[i].duration;
        EXPECT_EQ(same, expected[i]);
    }
    const Cells cells = xlsx(path, {});
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[1][4], "file:///m/Los%20Faros/01.flac");
    EXPECT_NEAR(std::stod(cells[1][3]), 245.0 / 86400, 1e-9);
}

TEST_F(Workbook, SharedStringsSparseCellsAndRawValues) {
    const Members members = {
        {kShared, test::sharedStringsXml({"<t>Title</t>", "<t>Artist</t>", "<r><t>Can</t></r><r><t>ción</t></r>",
                                          "<t xml:space=\"preserve\"> A &amp; B </t>", "<t>unused</t>"})},
        {kSheet1, test::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
                                 "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c><c r=\"B4\" t=\"s\"><v>7</v></c>"
                                 "<c r=\"C4\" t=\"s\"><v>3</v></c><c r=\"D4\" t=\"b\"><v>1</v></c>"
                                 "<c r=\"E4\"><f>1+1</f><v>2</v></c><c t=\"s\"><v>4</v></c>"
                                 "<c r=\"F4\" t=\"s\"><v>-1</v></c><c r=\"G4\" t=\"s\"><v>+1</v></c></row>")},
    };
    EXPECT_EQ(cells(members),
              (Cells{{"Title", "", "Artist"}, {"Canción", "7", " A & B ", "1", "2", "-1", "Artist"}}));
    EXPECT_EQ(rows(make(members)), (std::vector<Row>{{"Canción", "A & B", "", "", 0}}));
}

TEST_F(Workbook, InlineStringsAndPrefixedNamespace) {
    const std::string sheet =
        std::string("<x:worksheet xmlns:x=\"") + test::kSheetNamespace +
        "\"><x:sheetData><x:row><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>Song</x:t></x:is></x:c>"
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:r><x:t>Per</x:t></x:r><x:r><x:t>former</x:t></x:r></x:is></x:c>"
        "</x:row><x:row>" + "<x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>Brisa</x:t></x:is></x:c>"
        "<x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>Marta</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    EXPECT_EQ(rows(make({{kSheet1, sheet}})), (std::vector<Row>{{"Brisa", "Marta", "", "", 0}}));
}

TEST_F(Workbook, PhoneticRunsAreNotPartOfTheText) {
    const Members members = {
        {kShared, test::sharedStringsXml({"<t>Title</t>",
                                          "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh>"
                                          "<phoneticPr fontId=\"1\"/>",
                                          "<r><t>大</t></r><r><t>阪</t></r><rPh sb=\"0\" eb=\"1\"><t>オオ</t></rPh>"})},
        {kSheet1, test::sheetXml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                 "<row><c r=\"A2\" t=\"s\"><v>1</v></c></row>"
                                 "<row><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
                                 "<row><c r=\"A4\" t=\"inlineStr\"><is><t>京都</t><rPh sb=\"0\" eb=\"2\"><t>キョウト</t>"
                                 "</rPh></is></c></row>")},
    };
    EXPECT_EQ(cells(members), (Cells{{"Title"}, {"東京"}, {"大阪"}, {"京都"}}));
}

TEST_F(Workbook, SheetReachedThroughTheRelations) {
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId9\" Type=\"http://x/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet3.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet4.xml\"/></Relationships>";
    const std::string sheet = test::sheetXml("<row>" + test::inlineCell("A1", "Title") + "</row><row>" +
                                             test::inlineCell("A2", "Brisa") + "</row>");
    const Members members = {{kRels, rels},
                             {"xl/worksheets/sheet3.xml", sheet},
                             {"xl/worksheets/sheet4.xml", test::sheetXml("<row>" + test::inlineCell("A1", "Title") +
                                                                         "</row><row>" +
                                                                         test::inlineCell("A2", "Wrong") + "</row>")}};
    EXPECT_EQ(rows(make(members)), (std::vector<Row>{{"Brisa", "", "", "", 0}}));

    // The member name is matched exactly, in full.
    EXPECT_EQ(failure([&] { rows(make({{kRels, rels}, {"XL/worksheets/sheet3.xml", sheet}}, "case.xlsx")); }),
              Failure::Kind::unreadable);
}

TEST_F(Workbook, WithoutAReadableSheetIsUnreadable) {
    const std::string sheet = test::sheetXml("<row>" + test::inlineCell("A1", "Title") + "</row>");
    const std::vector<std::pair<const char*, Members>> cases = {
        {"no sheet, no relations", {{kShared, test::sharedStringsXml({"<t>x</t>"})}}},
        {"relations name no sheet", {{kRels, "<Relationships><Relationship Target=\"styles.xml\"/></Relationships>"},
                                     {"xl/worksheets/sheet2.xml", sheet}}},
        {"named sheet absent", {{kRels, "Target=\"worksheets/sheet2.xml\""}}},
        {"relations not UTF-8", {{kRels, "Target=\"worksheets/sheet2.xml\" \xFF"}, {"xl/worksheets/sheet2.xml", sheet}}},
        {"empty sheet member", {{kSheet1, ""}}},
    };
    for (const auto& [what, members] : cases)
        EXPECT_EQ(failure([&] { rows(make(members)); }), Failure::Kind::unreadable) << what;

    test::writeFile(dir_ + "/text.xlsx", "Title\nBrisa\n");
    EXPECT_EQ(failure([&] { rows(dir_ + "/text.xlsx"); }), Failure::Kind::unreadable);
    EXPECT_EQ(failure([&] { rows(dir_ + "/absent.xlsx"); }), Failure::Kind::unreadable);
}

TEST_F(Workbook, EmptyFirstRowIsTheHeader) {
    const Members members = {{kSheet1, test::sheetXml("<row r=\"1\"/><row r=\"2\">" + test::inlineCell("A2", "Title") +
                                                      "</row><row r=\"3\">" + test::inlineCell("A3", "Brisa") +
                                                      "</row>")}};
    EXPECT_EQ(cells(members), (Cells{{}, {"Title"}, {"Brisa"}}));
    EXPECT_EQ(failure([&] { rows(make(members)); }), Failure::Kind::noColumns);
}

TEST_F(Workbook, RowNumbersAreIgnored) {
    const Members members = {{kSheet1, test::sheetXml("<row r=\"1\">" + test::inlineCell("B1", "Title") +
                                                      "</row><row r=\"9\">" + test::inlineCell("B9", "Brisa") +
                                                      "</row>")}};
    EXPECT_EQ(cells(members), (Cells{{"", "Title"}, {"", "Brisa"}}));
}

TEST_F(Workbook, ColumnsBeyondTheLastOneAreDropped) {
    // ZZZZZZ would be column 321,272,406; XFD (16,384) is the last one a sheet can have.
    const Members members = {{kSheet1, test::sheetXml("<row>" + test::inlineCell("A1", "Title") +
                                                      test::inlineCell("ZZZZZZ1", "huge") +
                                                      test::inlineCell("XFE1", "past") +
                                                      test::inlineCell("1", "no letters") + "</row><row>" +
                                                      test::inlineCell("A2", "Brisa") +
                                                      test::inlineCell("XFD2", "last") + "</row>")}};
    const Cells got = cells(members);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"Title"}));
    ASSERT_EQ(got[1].size(), 16384u);
    EXPECT_EQ(got[1].front(), "Brisa");
    EXPECT_EQ(got[1].back(), "last");
}

TEST_F(Workbook, DocumentTypeDeclarationsAreRefused) {
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>";
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>";
    const std::string body = std::string("<worksheet xmlns=\"") + test::kSheetNamespace +
                             "\"><sheetData><row>" + test::inlineCell("A1", "Title") + "</row><row>" +
                             test::inlineCell("A2", "&lol4;") + "</row></sheetData></worksheet>";
    const std::string plainSheet = test::sheetXml("<row>" + test::inlineCell("A1", "Title") + "</row>");
    EXPECT_EQ(failure([&] { rows(make({{kSheet1, laughs + body}})); }), Failure::Kind::unreadable);
    EXPECT_EQ(failure([&] { rows(make({{kSheet1, external + body}})); }), Failure::Kind::unreadable);
    EXPECT_EQ(failure([&] {
                  rows(make({{kSheet1, plainSheet},
                             {kShared, external + "<sst><si><t>&xxe;</t></si></sst>"}}));
              }),
              Failure::Kind::unreadable);
}

TEST_F(Workbook, MembersOverTheirCapAreUnreadable) {
    const std::string sheet = test::sheetXml("<row>" + test::inlineCell("A1", "Title") + "</row><row>" +
                                             test::inlineCell("A2", "Brisa") + "</row>");
    Limits small;
    small.sheetBytes = sheet.size();
    EXPECT_EQ(rows(make({{kSheet1, sheet}}), small).size(), 1u);
    small.sheetBytes = sheet.size() - 1;
    EXPECT_EQ(failure([&] { rows(make({{kSheet1, sheet}}), small); }), Failure::Kind::unreadable);

    // A member that inflates far past its cap: 32 MiB of blanks in a few kilobytes.
    const std::string padded = test::sheetXml("<row>" + test::inlineCell("A1", "Title") + "</row>" +
                                              std::string(size_t(32) << 20, ' '));
    const std::string bomb = make({{kSheet1, padded}}, "bomb.xlsx");
    Limits capped;
    capped.sheetBytes = size_t(1) << 20;
    EXPECT_EQ(failure([&] { rows(bomb, capped); }), Failure::Kind::unreadable);

    Limits sharedCap;
    sharedCap.sharedStringsBytes = 16;
    EXPECT_EQ(failure([&] {
                  rows(make({{kSheet1, sheet}, {kShared, test::sharedStringsXml({"<t>long enough</t>"})}}),
                       sharedCap);
              }),
              Failure::Kind::unreadable);
}

TEST_F(Workbook, RowAndCellCapsKeepTheRowsBeforeThem) {
    std::string rowsXml;
    for (int r = 1; r <= 5; ++r)
        rowsXml += "<row>" + test::inlineCell("A" + std::to_string(r), "a") +
                   test::inlineCell("C" + std::to_string(r), "c") + "</row>";
    const Members members = {{kSheet1, test::sheetXml(rowsXml)}};
    Limits byRows;
    byRows.rows = 2;
    EXPECT_EQ(cells(members, byRows).size(), 2u);
    Limits byCells;
    byCells.cells = 7;  // rows of three cells each: two fit
    EXPECT_EQ(cells(members, byCells).size(), 2u);
}

TEST_F(Workbook, MalformedXmlKeepsWhatCameBefore) {
    const std::string sheet = std::string("<worksheet xmlns=\"") + test::kSheetNamespace + "\"><sheetData><row>" +
                              test::inlineCell("A1", "Title") + "</row><row>" + test::inlineCell("A2", "Brisa") +
                              "</row><row><c r=\"A3\" t=\"inlineStr\"><is><t>Lost</x></is></c></row>";
    EXPECT_EQ(rows(make({{kSheet1, sheet}})), (std::vector<Row>{{"Brisa", "", "", "", 0}}));
}

}  // namespace
}  // namespace quavel::PlaylistImport
