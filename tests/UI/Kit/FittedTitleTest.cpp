// The fitted title: wrapped at word boundaries into its lines at the width it
// really has, a word longer than a line and the last line cut with "…", and
// its height following the lines it shows.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QVBoxLayout>

#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/TextFit.h"

namespace quavel {
namespace {

const QChar kEllipsis(0x2026);

TEST(FittedTitle, WrapsAtWordsAndMarksWhatItCuts) {
    const QFont font = Fonts::text(32, QFont::DemiBold);
    const QFontMetrics fm(font);
    const auto widthOf = [&](const char* text) { return fm.horizontalAdvance(QString::fromUtf8(text)); };
    struct Case {
        const char* text;
        int width;
        int lines;
        const char* shown;  // nullptr: cut, ending in "…"
    };
    const Case cases[] = {
        {"Streetlights", widthOf("Streetlights") + 4, 2, "Streetlights"},
        {"Streetlights", widthOf("Streetl"), 2, nullptr},
        {"Corazón de León", widthOf("Corazón de") + 4, 2, "Corazón de\nLeón"},
        {"Corazón de León", widthOf("Corazón de") + 4, 1, nullptr},
        {"Last Train Home", widthOf("Last Train") + 2, 2, "Last Train\nHome"},
        {"Polar Night", widthOf("Polar Night") + 2, 1, "Polar Night"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString shown = TextFit::lines(text, font, c.width, c.lines);
        const QStringList lines = shown.split('\n');
        EXPECT_LE(lines.size(), c.lines) << c.text;
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), c.width) << c.text << " " << c.width;
        if (c.shown) {
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.width;
            EXPECT_TRUE(TextFit::fits(text, font, c.width, c.lines)) << c.text;
        } else {
            EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
            EXPECT_FALSE(TextFit::fits(text, font, c.width, c.lines)) << c.text;
        }
        // Never a word broken across lines.
        for (const QString& line : lines)
            for (const QString& word : line.split(' '))
                EXPECT_TRUE(text.split(' ').contains(word) || word.endsWith(kEllipsis)) << word.toStdString();

        // The label shows the same at its own width, with the whole title as its tooltip when cut.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* title = new FittedTitle(c.lines, &host);
        title->setFont(font);
        title->setFullText(text);
        column->addWidget(title);
        column->addStretch(1);
        host.resize(c.width, 400);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(title->text(), shown) << c.text;
        EXPECT_EQ(title->isCut(), c.shown == nullptr) << c.text;
        EXPECT_EQ(title->toolTip(), c.shown ? QString() : text);
        EXPECT_GE(title->height(), fm.height() + (int(lines.size()) - 1) * fm.lineSpacing()) << c.text;
    }
}

// With a least scale the font steps down, a pixel at a time, before the title is cut.
TEST(FittedTitle, StepsTheFontDownBeforeCutting) {
    const QFont font = Fonts::text(32, QFont::DemiBold);
    const auto widthAt = [&](int pixels, const char* text) {
        QFont f = font;
        f.setPixelSize(pixels);
        return QFontMetrics(f).horizontalAdvance(QString::fromUtf8(text));
    };
    struct Case {
        int width;
        int pixels;  // the size shown
        bool cut;
    };
    const Case cases[] = {
        {widthAt(32, "Streetlights") + 4, 32, false},
        {widthAt(27, "Streetlights") + 1, 27, false},
        {widthAt(24, "Streetlights") - 6, 24, true},
    };
    for (const Case& c : cases) {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* title = new FittedTitle(1, &host);
        title->setFont(font);
        title->setMinScale(0.75);
        title->setFullText(QStringLiteral("Streetlights"));
        column->addWidget(title);
        column->addStretch(1);
        host.resize(c.width, 200);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(title->font().pixelSize(), c.pixels) << c.width;
        EXPECT_EQ(title->isCut(), c.cut) << c.width;
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->width()) << c.width;
        EXPECT_GE(title->height(), QFontMetrics(title->font()).height()) << c.width;
        // A font set later is the new full size.
        title->setFont(Fonts::text(20, QFont::DemiBold));
        EXPECT_EQ(title->font().pixelSize(), c.pixels == 32 ? 20 : std::min(20, c.pixels));
    }
}

}  // namespace
}  // namespace quavel
