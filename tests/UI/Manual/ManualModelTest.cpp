// The manual's data: how a data file is read (kinds, translation, what is kept
// as it stands, malformed files), the lookups the viewer relies on, and the
// running-text markup of links and menu paths.

#include <gtest/gtest.h>

#include "UI/Manual/ManualModel.h"
#include "UI/Manual/ManualText.h"

namespace quavel {
namespace {

// Checks the parser, the chapter lookups and the link markup on small inputs written in the tests,
// apart from the manual's real data. The function here is the translator handed to parse: it wraps
// what it is given in angle brackets, so an expected value shows by its brackets whether a text
// went through translation. Parse reports failure by an empty list and a filled error string, and
// the tests check both.
std::string bracket(const std::string& s) { return "<" + s + ">"; }

TEST(ManualData, ReadsEveryKindAndTranslatesAllButKeptTextsAndCaptions) {
    const std::string json = R"({
      "kept": ["AirPlay"],
      "translatedCaptions": ["Espacio"],
      "chapters": [
        {"id": "uno", "title": "Uno", "icon": "sparkles", "blocks": [
          {"p": "Párrafo"}, {"h": "Sección", "anchor": "sec"}, {"h": "Otra"},
          {"button": ["airplayaudio", "AirPlay", "Texto"]},
          {"steps": ["Primero", "Segundo", "Tercero"]},
          {"tip": "Consejo"}, {"warn": "Cuidado"},
          {"keys": [["Espacio", "Pausa"], ["Ctrl ⇧ R", "AirPlay"], ["Ctrl 1", "Ventana"]]}
        ]},
        {"id": "dos", "title": "AirPlay", "icon": "airplayaudio", "blocks": [{"p": "Fin"}]}
      ]})";
    std::string error;
    const std::vector<MChapter> chapters = Manual::parse(json, bracket, &error);
    // Fatal, since the lines below index both chapters; on failure the parser's own reason is
    // printed.
    ASSERT_EQ(chapters.size(), 2u) << error;
    const MChapter& one = chapters[0];
    EXPECT_EQ(one.id, "uno");
    EXPECT_EQ(one.title, "<Uno>");
    EXPECT_EQ(one.icon, "sparkles");
    ASSERT_EQ(one.blocks.size(), 8u);
    using K = MBlock::Kind;
    // In the order the blocks stand in the JSON: the key that holds a block's content is what
    // decides its kind.
    const K kinds[] = {K::p, K::h, K::h, K::button, K::steps, K::tip, K::warn, K::keys};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(one.blocks[i].kind, kinds[i]) << i;
    EXPECT_EQ(one.blocks[0].text, "<Párrafo>");
    EXPECT_EQ(one.blocks[1].anchor, "sec");
    // The anchor is optional on a heading and reads as an empty string when left out.
    EXPECT_EQ(one.blocks[2].anchor, "");
    EXPECT_EQ(one.blocks[3].icon, "airplayaudio");
    EXPECT_EQ(one.blocks[3].title, "AirPlay");  // kept as it stands
    EXPECT_EQ(one.blocks[3].text, "<Texto>");
    EXPECT_EQ(one.blocks[4].steps, (std::vector<std::string>{"<Primero>", "<Segundo>", "<Tercero>"}));
    EXPECT_EQ(one.blocks[5].text, "<Consejo>");
    EXPECT_EQ(one.blocks[6].text, "<Cuidado>");
    using Row = std::pair<std::string, std::string>;
    // Three cases in one table: "Espacio" is listed in translatedCaptions and so gets brackets,
    // the other captions stay as written, and the description "AirPlay" is spared because it is
    // among the kept texts.
    EXPECT_EQ(one.blocks[7].keys,
              (std::vector<Row>{{"<Espacio>", "<Pausa>"}, {"Ctrl ⇧ R", "AirPlay"}, {"Ctrl 1", "<Ventana>"}}));
    // The kept list covers chapter titles as well as block texts.
    EXPECT_EQ(chapters[1].title, "AirPlay");
}

TEST(ManualData, MalformedFilesGiveNoChaptersAndSayWhy) {
    // Left open inside the blocks array, so that one block can be appended and the file closed
    // with "]}]}"; the only fault is then the block itself.
    const std::string chapterHead = R"({"chapters": [{"id": "a", "title": "A", "icon": "x", "blocks": [)";
    // Faults of the file as a whole: unreadable JSON, the wrong top-level type, no chapters, a
    // chapter without blocks, an empty id, an id used twice, and a kept list that is a plain
    // string.
    const char* const cases[] = {
        "",
        "not json",
        "[]",
        R"({"chapters": []})",
        R"({"chapters": [{"id": "a", "title": "A", "icon": "x", "blocks": []}]})",
        R"({"chapters": [{"id": "", "title": "A", "icon": "x", "blocks": [{"p": "t"}]}]})",
        R"({"chapters": [{"id": "a", "title": "A", "icon": "x", "blocks": [{"p": "t"}]},
                         {"id": "a", "title": "B", "icon": "x", "blocks": [{"p": "t"}]}]})",
        R"({"kept": "AirPlay", "chapters": [{"id": "a", "title": "A", "icon": "x", "blocks": [{"p": "t"}]}]})",
    };
    for (const char* c : cases) {
        std::string error;
        EXPECT_TRUE(Manual::parse(c, bracket, &error).empty()) << c;
        EXPECT_FALSE(error.empty()) << c;
    }
    // Faults of one block: empty or non-string text, an unknown kind, two kinds at once, an anchor
    // on a paragraph, a button without its three filled parts, no steps, a key row without its
    // description, and an empty object.
    const char* const blocks[] = {
        R"({"p": ""})",
        R"({"p": 3})",
        R"({"quote": "t"})",
        R"({"p": "t", "tip": "u"})",
        R"({"p": "t", "anchor": "a"})",
        R"({"button": ["a", "b"]})",
        R"({"button": ["a", "b", ""]})",
        R"({"steps": []})",
        R"({"keys": [["Ctrl 1"]]})",
        R"({})",
    };
    for (const char* b : blocks) {
        std::string error;
        EXPECT_TRUE(Manual::parse(chapterHead + b + "]}]}", bracket, &error).empty()) << b;
        // The message must name the chapter id and the block's place counted from one, so the sole
        // block of chapter "a", at index 0, is reported as "a block 1".
        EXPECT_NE(error.find("a block 1"), std::string::npos) << b << ": " << error;
    }
}

TEST(ManualData, ShownChapterFallsBackToTheFirstAndTheLastHasNoSuccessor) {
    std::vector<MChapter> chapters(3);
    chapters[0].id = "a";
    chapters[1].id = "b";
    chapters[2].id = "c";
    EXPECT_EQ(Manual::shown(chapters, std::string("b"))->id, "b");
    EXPECT_EQ(Manual::shown(chapters, std::nullopt)->id, "a");
    // An id that matches no chapter is treated like no id at all. Only an empty list gives null,
    // so callers must still be ready for that.
    EXPECT_EQ(Manual::shown(chapters, std::string("zz"))->id, "a");
    EXPECT_EQ(Manual::shown({}, std::string("a")), nullptr);
    EXPECT_EQ(Manual::following(chapters, "a")->id, "b");
    EXPECT_EQ(Manual::following(chapters, "b")->id, "c");
    EXPECT_EQ(Manual::following(chapters, "c"), nullptr);
    // Unlike shown, following has no fallback: an unknown id gives null, the same answer as for
    // the last chapter.
    EXPECT_EQ(Manual::following(chapters, "zz"), nullptr);
}

TEST(ManualText, LinksMenuPathsAndPlainText) {
    const std::string s = "Abre {Archivo ▸ Reindexar biblioteca} (Ctrl+Mayús+R) y mira [AirPlay](airplay) o "
                          "[Se oyen cortes](problemas#cortes); {Ver ▸ Torre Hi-Fi}.";
    // The parentheses after a menu path are no link, as no bracketed label comes before them, so
    // only two links are found.
    const auto links = ManualText::links(s);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].label, "AirPlay");
    EXPECT_EQ(links[0].chapter, "airplay");
    EXPECT_EQ(links[0].anchor, "");
    EXPECT_EQ(links[1].chapter, "problemas");
    EXPECT_EQ(links[1].anchor, "cortes");
    const auto paths = ManualText::menuPaths(s);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].levels, (std::vector<std::string>{"Archivo", "Reindexar biblioteca"}));
    // A parenthesis right after the closing brace belongs to the path as its shortcut, and is
    // given without the parentheses. The second path is followed by a full stop, so its shortcut
    // is empty.
    EXPECT_EQ(paths[0].shortcut, "Ctrl+Mayús+R");
    EXPECT_EQ(paths[1].levels, (std::vector<std::string>{"Ver", "Torre Hi-Fi"}));
    EXPECT_EQ(paths[1].shortcut, "");
    // The plain form drops braces, brackets and link targets but keeps the labels, the arrows and
    // the shortcut in its parentheses.
    EXPECT_EQ(ManualText::plain(s), "Abre Archivo ▸ Reindexar biblioteca (Ctrl+Mayús+R) y mira AirPlay o "
                                    "Se oyen cortes; Ver ▸ Torre Hi-Fi.");
    // Brackets that open nothing stay as they are; text is escaped for the label.
    EXPECT_EQ(ManualText::plain("a [b] c {d"), "a [b] c {d");
    // The space between the bracket and the parenthesis is enough to make this ordinary text.
    EXPECT_TRUE(ManualText::links("a [b] c (d)").empty());
    const QString html = ManualText::html("<b> [x](y#z) {M ▸ I}", QColor("#112233"));
    // The target gets a "manual:" prefix in the href, the form in which the page's labels carry
    // their links.
    EXPECT_TRUE(html.startsWith(QStringLiteral("&lt;b&gt; <a href=\"manual:y#z\" style=\"color:#112233")));
    EXPECT_TRUE(html.contains(QStringLiteral(">x</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:600\">M ▸ I</span>")));
}

}  // namespace
}  // namespace quavel
