// The pieces the album and artist pages share: the flow layout's two passes
// as a table, the genre chips, the read-more switch (by characters as a
// reader counts them, and for a short text that still runs past its lines),
// and the notes card's reading and saving by key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

#include "Platform/Clock.h"
#include "Stores/NotesStore.h"
#include "UI/Pages/FlowLayout.h"
#include "UI/Pages/GenreChips.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Pages/ReadMoreText.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FlowLayoutPasses, MeasureAndPlaceAgree) {
    struct Case {
        const char* name;
        std::vector<QSizeF> items;
        double width;
        QSizeF size;
        std::vector<QPointF> at;
    };
    const Case cases[] = {
        {"no items", {}, 100, {0, 0}, {}},
        {"one row when unbounded", {{30, 10}, {40, 12}}, kInf, {76, 12}, {{0, 0}, {36, 0}}},
        {"ends exactly at the edge", {{47, 10}, {47, 10}}, 100, {100, 10}, {{0, 0}, {53, 0}}},
        {"one point more wraps", {{47, 10}, {48, 10}}, 100, {48, 26}, {{0, 0}, {0, 16}}},
        {"too wide for any row", {{20, 10}, {150, 8}, {10, 5}}, 100, {100, 35}, {{0, 0}, {0, 16}, {0, 30}}},
        {"rows as tall as their tallest", {{50, 10}, {40, 20}, {60, 5}}, 100, {96, 31}, {{0, 0}, {56, 0}, {0, 26}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlowLayout::measure(c.items, c.width, 6), c.size) << c.name;
        const double right = std::isinf(c.width) ? 1e9 : c.width;
        const auto boxes = FlowLayout::place(c.items, QRectF(0, 0, right, 500), 6);
        ASSERT_EQ(boxes.size(), c.at.size()) << c.name;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].topLeft(), c.at[i]) << c.name << " " << i;
            EXPECT_EQ(boxes[i].size(), c.items[i]) << c.name << " " << i;
        }
    }
    // Placing starts at the bounds' corner.
    EXPECT_EQ(FlowLayout::place({{10, 10}}, QRectF(5, 7, 50, 50), 6)[0].topLeft(), QPointF(5, 7));
}

TEST(GenreChipsView, FirstSixLowerCased) {
    GenreChips nine({"Rock", "Pop", "Jazz", "Soul", "Funk", "Blues", "Folk", "Punk", "Ska"});
    EXPECT_EQ(nine.texts(), QStringList({"rock", "pop", "jazz", "soul", "funk", "blues"}));
    GenreChips none({});
    EXPECT_TRUE(none.texts().isEmpty());
    nine.resize(120, 200);
    nine.show();
    // The chips wrap within the width.
    EXPECT_GT(nine.layout()->heightForWidth(120), nine.layout()->heightForWidth(2000));
}

TEST(ReadMoreTextView, TheSwitchIsOfferedForLongTextsOnly) {
    test::ScopedLanguage spanish{"es"};
    EXPECT_FALSE(ReadMoreText::longByCount(QString(540, 'a'), 9));
    EXPECT_TRUE(ReadMoreText::longByCount(QString(541, 'a'), 9));
    // A letter with its combining accent counts once.
    EXPECT_EQ(ReadMoreText::characters(QString::fromUtf8("e\xCC\x81" "a")), 2);
    EXPECT_FALSE(ReadMoreText::longByCount(QString::fromUtf8("e\xCC\x81").repeated(480), 8));

    ReadMoreText long_(QString(600, 'x').replace(QRegularExpression("(.{9})x"), "\\1 "), 9);
    long_.resize(400, 600);
    long_.show();
    EXPECT_TRUE(long_.offersToggle());
    EXPECT_EQ(long_.toggle()->text(), "LEER MÁS");
    const int collapsed = long_.body()->heightForWidth(400);
    long_.toggle()->click();
    EXPECT_TRUE(long_.expanded());
    EXPECT_EQ(long_.toggle()->text(), "LEER MENOS");
    EXPECT_GT(long_.body()->heightForWidth(400), collapsed);

    // Twenty short lines are far below 9 × 60 characters, yet run past nine
    // lines: the switch is offered so the rest can be read.
    QStringList lines;
    for (int i = 0; i < 20; ++i) lines << QString("Línea %1").arg(i);
    ReadMoreText many(lines.join('\n'), 9);
    many.resize(400, 600);
    many.show();
    QApplication::processEvents();
    EXPECT_FALSE(ReadMoreText::longByCount(lines.join('\n'), 9));
    EXPECT_TRUE(many.offersToggle());
    EXPECT_FALSE(many.toggle()->isHidden());

    ReadMoreText brief(QStringLiteral("Breve."), 9);
    brief.resize(400, 200);
    brief.show();
    EXPECT_FALSE(brief.offersToggle());
    EXPECT_TRUE(brief.toggle()->isHidden());
}

TEST(NotesCardView, ReadsByKeyAndSavesEveryEdit) {
    test::ScopedLanguage spanish{"es"};
    ManualClock clock;
    const std::string dir = test::makeTempDir("notescard");
    NotesStore store(dir + "/notes.json", clock);
    store.set("album:a", "Primera nota");
    NotesCard card("album:a", "Escribe aquí", &store);
    EXPECT_TRUE(card.text().isEmpty());  // nothing is read before it shows
    card.resize(500, 300);
    card.show();
    EXPECT_EQ(card.text(), "Primera nota");
    EXPECT_TRUE(card.showsCheck());

    // Every edit reaches the store.
    card.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(card.editor(), "!");
    EXPECT_EQ(store.note("album:a"), "Primera nota!");

    // Blank text removes the note; the editor keeps the spaces and the mark.
    card.editor()->selectAll();
    QTest::keyClicks(card.editor(), "   ");
    EXPECT_EQ(store.note("album:a"), "");
    EXPECT_FALSE(store.notes().count("album:a"));
    EXPECT_EQ(card.text(), "   ");
    EXPECT_TRUE(card.showsCheck());

    // Hidden and shown again with the same key: what is typed stays.
    card.hide();
    card.show();
    EXPECT_EQ(card.text(), "   ");

    // Another key reads its own note at once; the old one kept its last edit.
    store.set("artist:ana", "Otra");
    card.setKey("artist:ana");
    EXPECT_EQ(card.text(), "Otra");
    card.setKey("artist:nadie");
    EXPECT_EQ(card.text(), "");
    EXPECT_FALSE(card.showsCheck());
    EXPECT_FALSE(store.notes().count("artist:nadie"));  // reading writes nothing
}

}  // namespace
}  // namespace quavel
