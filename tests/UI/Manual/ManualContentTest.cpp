// The manual's own data file: its chapters in order with their symbols and
// blocks, every text with its English entry, and every link leading to a
// chapter or section that exists, with the label the reader sees there.

#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <set>

#include "Records/Loc.h"
#include "UI/Manual/ManualModel.h"
#include "UI/Manual/ManualText.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Holds the manual's data to a fixed table of chapters and to the rules its texts must keep. One
// test parses the data without translating it and compares ids, titles, icons and block counts
// with the table. Another passes parse a callback that looks up in the English table what it is
// asked to translate. The last two load the manual through the language in force, set by a scoped
// guard that must be in place before the load, and check link targets, link labels and the
// shortcut list.
struct Row {
    const char* id;
    const char* title;
    const char* icon;
    // Blocks of each kind: p, h, button, steps, tip, warn, keys.
    int counts[7];
};

// Row order is chapter order, since the test compares by index. A chapter added, moved or given
// another block needs its row changed too: "sonido" stands for 2 + 3 + 9 + 1 + 1 + 1 = 17 blocks.
const Row kTable[] = {
    {"inicio", "Empieza aquí", "sparkles", {3, 2, 0, 1, 1, 0, 0}},
    {"sonido", "El mejor sonido posible", "hifispeaker.2", {2, 3, 9, 1, 1, 1, 0}},
    {"barra", "Barra de reproducción", "playpause", {1, 0, 12, 0, 0, 0, 0}},
    {"biblioteca", "Tu biblioteca", "books.vertical", {1, 5, 22, 0, 1, 0, 0}},
    {"completar", "Portadas, etiquetas e historial", "wand.and.stars", {2, 2, 4, 1, 1, 1, 0}},
    {"panel", "Panel derecho: Señal, DSP y Cola", "sidebar.trailing", {5, 4, 17, 0, 1, 1, 0}},
    {"letras", "Letras e información", "quote.bubble", {1, 0, 7, 0, 1, 0, 0}},
    {"visual", "Medidores: espectro, VU y casete", "gauge.with.needle", {1, 0, 4, 0, 1, 0, 0}},
    {"torre", "Torre Hi-Fi: siete equipos apilados", "square.stack.3d.up", {1, 0, 7, 0, 1, 1, 0}},
    {"ventana", "Ficha de reproducción", "rectangle.on.rectangle", {1, 0, 4, 0, 0, 0, 0}},
    {"players", "Reproductor completo y mini", "rectangle.3.group", {2, 2, 13, 0, 1, 0, 0}},
    {"casete", "Casete en el escritorio", "recordingtape", {2, 0, 9, 0, 0, 0, 0}},
    {"macos", "Bandeja y controles del escritorio", "menubar.rectangle", {2, 2, 6, 0, 1, 0, 0}},
    {"cola", "La cola se recuerda", "list.bullet.clipboard", {3, 2, 1, 0, 2, 0, 0}},
    {"airplay", "AirPlay", "airplayaudio", {1, 0, 0, 1, 0, 1, 0}},
    {"mando", "Mando del iPhone", "iphone", {1, 0, 4, 1, 0, 0, 0}},
    {"claude", "Quavel y Claude", "bubble.left.and.text.bubble.right", {2, 0, 1, 1, 1, 0, 0}},
    {"red", "Música en otro disco o por red", "network", {2, 0, 1, 0, 0, 0, 0}},
    {"ajustes", "Ajustes (Ctrl+,)", "gearshape", {0, 0, 7, 0, 0, 0, 0}},
    {"actualizar", "Actualizaciones", "arrow.down.circle", {2, 0, 3, 0, 1, 1, 0}},
    {"atajos", "Atajos de teclado", "keyboard", {0, 0, 0, 0, 1, 0, 1}},
    {"problemas", "Si algo no va", "wrench.and.screwdriver", {6, 7, 0, 1, 1, 0, 0}},
};

// Stands in for the translation, so parse hands back the Spanish texts as the data has them,
// whatever language the session is in.
std::string identity(const std::string& s) { return s; }

// Every running text of a chapter (the title, the key captions and symbols aside).
std::vector<std::string> texts(const MChapter& chapter) {
    std::vector<std::string> out;
    for (const MBlock& b : chapter.blocks) {
        if (!b.text.empty()) out.push_back(b.text);
        if (!b.title.empty()) out.push_back(b.title);
        out.insert(out.end(), b.steps.begin(), b.steps.end());
        // The description is running text and may hold links, so it is collected; leaving it out
        // would let a broken link in the key table go unseen.
        for (const auto& [caption, description] : b.keys) out.push_back(description);
    }
    return out;
}

TEST(ManualContent, ChaptersFollowTheTableInOrder) {
    std::string error;
    const std::vector<MChapter> chapters = Manual::parse(Manual::dataText(), identity, &error);
    ASSERT_FALSE(chapters.empty()) << error;
    // Must stop the test on a mismatch: the loop below indexes kTable with the chapter's position
    // and would read past its end if the data had more chapters than rows.
    ASSERT_EQ(chapters.size(), std::size(kTable));
    for (size_t i = 0; i < chapters.size(); ++i) {
        const MChapter& c = chapters[i];
        const Row& row = kTable[i];
        EXPECT_EQ(c.id, row.id) << i;
        EXPECT_EQ(c.title, row.title) << row.id;
        EXPECT_EQ(c.icon, row.icon) << row.id;
        int counts[7] = {};
        // The enum value is the index into the counts, so MBlock::Kind has to keep the order p, h,
        // button, steps, tip, warn, keys that the table is written in.
        for (const MBlock& b : c.blocks) ++counts[int(b.kind)];
        for (int k = 0; k < 7; ++k) EXPECT_EQ(counts[k], row.counts[k]) << row.id << " kind " << k;
    }
}

TEST(ManualContent, EveryTranslatedTextHasItsEnglishEntry) {
    QFile file(QStringLiteral(":/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto english = nlohmann::json::parse(file.readAll().toStdString());
    // A set, so a text used in several chapters is reported once, and the failures come out in
    // sorted order.
    std::set<std::string> missing;
    size_t translated = 0;
    std::string error;
    // The translator is used as a probe: parse calls it with the texts it wants translated, and
    // returning the key unchanged lets the parse run to its end, so one run gathers the whole list
    // of gaps.
    const auto chapters = Manual::parse(Manual::dataText(), [&](const std::string& key) {
        ++translated;
        // contains has to come first: the table is const, and operator[] on a const json object is
        // undefined for an absent key. An empty entry counts as absent.
        if (!english.contains(key) || english[key].get<std::string>().empty()) missing.insert(key);
        return key;
    }, &error);
    ASSERT_FALSE(chapters.empty()) << error;
    // Without a single call to the translator the set would stay empty and the test would pass
    // having checked nothing.
    EXPECT_GT(translated, 0u);
    for (const std::string& key : missing) ADD_FAILURE() << "no English text for: " << key;
    // The viewer's own texts too.
    for (const char* key : {"Manual de Quavel", "Consejo", "Ojo", "Siguiente: %@"})
        EXPECT_TRUE(english.contains(key)) << key;
}

TEST(ManualContent, EveryLinkLeadsToAChapterOrSectionWithTheLabelShownThere) {
    size_t checked = 0;
    for (const char* language : {"es", "en"}) {
        // A named guard, so the language holds for the load and for the comparisons of this pass,
        // and is given up before the next one.
        test::ScopedLanguage scoped(language);
        std::string error;
        const std::vector<MChapter> chapters = Manual::load(&error);
        ASSERT_FALSE(chapters.empty()) << error;
        for (const MChapter& chapter : chapters) {
            for (const std::string& text : texts(chapter)) {
                for (const ManualText::Link& link : ManualText::links(text)) {
                    ++checked;
                    const MChapter* target = Manual::find(chapters, link.chapter);
                    // Fatal, because the target is dereferenced just below.
                    ASSERT_NE(target, nullptr) << chapter.id << ": " << link.chapter;
                    // A link to a whole chapter, such as [AirPlay](airplay), must carry that
                    // chapter's title in the same language; only links with an anchor go on to the
                    // headings.
                    if (link.anchor.empty()) {
                        EXPECT_EQ(link.label, target->title) << language << " " << chapter.id;
                        continue;
                    }
                    // Only headings can be link targets, so another block with an equal anchor
                    // would not count. The pointer stays null when the chapter lacks the section.
                    const MBlock* section = nullptr;
                    for (const MBlock& b : target->blocks)
                        if (b.kind == MBlock::Kind::h && b.anchor == link.anchor) section = &b;
                    ASSERT_NE(section, nullptr) << chapter.id << ": " << link.chapter << "#" << link.anchor;
                    EXPECT_EQ(link.label, section->text) << language << " " << chapter.id;
                }
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST(ManualContent, KeptTextsAndKeyCaptionsReadTheSameInEnglish) {
    test::ScopedLanguage english("en");
    const std::vector<MChapter> chapters = Manual::load();
    ASSERT_FALSE(chapters.empty());
    const MChapter* shortcuts = Manual::find(chapters, "atajos");
    ASSERT_NE(shortcuts, nullptr);
    // The key table has to be the first block of its chapter; the tip that goes with it comes
    // after. The kind and size are asserted before the fixed indices below are used.
    const MBlock& keys = shortcuts->blocks.front();
    ASSERT_EQ(keys.kind, MBlock::Kind::keys);
    ASSERT_EQ(keys.keys.size(), 30u);
    EXPECT_EQ(keys.keys.front().first, "Space");
    EXPECT_EQ(keys.keys[5], (std::pair<std::string, std::string>{"Enter", "Play the chosen track of a list"}));
    EXPECT_EQ(keys.keys[11], (std::pair<std::string, std::string>{"Ctrl Alt A", "AirPlay"}));
    // A caption written in words is translated, while combinations such as "Ctrl Alt A" read alike
    // in both languages.
    EXPECT_EQ(keys.keys[27].first, "Alt letter");
    EXPECT_EQ(keys.keys.back(), (std::pair<std::string, std::string>{"Ctrl Q", "Quit Quavel"}));
    EXPECT_EQ(Manual::find(chapters, "airplay")->title, "AirPlay");
}

}  // namespace
}  // namespace quavel
