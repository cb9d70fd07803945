// The pieces the album and artist pages share: the flow layout's two passes
// as a table, the genre chips, the read-more switch (by characters as a
// reader counts them, and for a short text that still runs past its lines),
// the notes card's reading and saving by key, and the album page's track row.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

#include "Platform/Clock.h"
#include "Records/QualityTier.h"
#include "Stores/NotesStore.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumTrackRow.h"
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

TEST(AlbumTrackRowView, NumberGainAndFormatBadge) {
    struct Case {
        const char* name;
        int64_t number;
        std::optional<double> gain;
        const char* codec;
        double rate;
        int64_t bits;
        bool lossless, dsd;
        QString numberText, gainText;
        ThemeColor tier;
    };
    const Case cases[] = {
        {"untagged hi-res", 0, -6.54, "FLAC", 96000, 16, true, false, "·", "RG \u22126.5", ThemePalette::accent},
        {"CD", 7, 0.0, "FLAC", 44100, 16, true, false, "7", "RG +0.0", ThemePalette::info},
        {"lossy", 3, std::nullopt, "AAC", 44100, 0, false, false, "3", "", ThemePalette::muted},
        {"DSD", 1, std::nullopt, "DSD", 2822400, 1, true, true, "1", "", ThemePalette::dsd},
    };
    for (const Case& c : cases) {
        Track t;
        t.path = "/m/a.flac";
        t.title = "Uno";
        t.trackNo = c.number;
        t.rgTrack = c.gain;
        t.codec = c.codec;
        t.sampleRate = c.rate;
        t.bitDepth = c.bits;
        t.lossless = c.lossless;
        t.isDSD = c.dsd;
        t.duration = 200;
        AlbumTrackRow row(t, false);
        EXPECT_EQ(row.numberText(), c.numberText) << c.name;
        EXPECT_EQ(row.gainText(), c.gainText) << c.name;
        // The page keeps its dark colours in either appearance.
        EXPECT_EQ(row.formatColor(), Theme::dyn(c.tier, true)) << c.name;
        if (c.tier == ThemePalette::muted) continue;
        // The badge is drawn in its tier's colour: its letters show that colour.
        row.resize(700, AlbumTrackRow::kHeight);
        const QImage image = row.grab().toImage();
        const QColor tier = row.formatColor();
        bool tinted = false;
        for (int y = 0; y < image.height() && !tinted; ++y)
            for (int x = image.width() / 2; x < image.width() && !tinted; ++x) {
                const QColor px = image.pixelColor(x, y);
                tinted = std::abs(px.red() - tier.red()) + std::abs(px.green() - tier.green()) +
                             std::abs(px.blue() - tier.blue()) < 40;
            }
        EXPECT_TRUE(tinted) << c.name;
    }
}

}  // namespace
}  // namespace quavel
