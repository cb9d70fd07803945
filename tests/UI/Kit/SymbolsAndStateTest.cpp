#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/StateBox.h"
#include "UI/Kit/Symbols.h"

namespace quavel {
namespace {

bool hasInk(const QPixmap& pm) {
    const QImage image = pm.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) return true;
    return false;
}

TEST(SymbolsTest, KnownNamesDrawGlyphsAndUnknownOnesDrawNothing) {
    for (const char* name : {"play.fill", "pause.fill", "heart", "opticaldisc", "speaker.badge.exclamationmark",
                             "forward.end.fill", "gearshape", "power", "recordingtape"})
        EXPECT_FALSE(Symbols::materialName(name).empty()) << name;
    EXPECT_EQ(Symbols::materialName("play.fill"), "play_arrow");
    EXPECT_TRUE(Symbols::materialName("no.such.symbol").empty());
    EXPECT_TRUE(Symbols::materialName("").empty());

    ASSERT_FALSE(Fonts::iconFamily().isEmpty()) << "the Material icons font is in scripts/deps";
    EXPECT_TRUE(hasInk(Symbols::pixmap("play.fill", 24, Qt::white)));
    const QPixmap unknown = Symbols::pixmap("no.such.symbol", 24, Qt::white);
    EXPECT_EQ(unknown.size(), QSize(24, 24));
    EXPECT_FALSE(hasInk(unknown));
}

TEST(SymbolsTest, LigatureGlyphIsNotTheSpelledName) {
    // Drawn as one glyph, a ligature is about as wide as it is tall; the
    // spelled-out name "play_arrow" in a text font would overflow 24 px.
    // A name the font lacks would be spelled out the same way.
    for (const char* symbol : {"play.fill", "power"}) {
        const QImage image = Symbols::pixmap(symbol, 24, Qt::black).toImage();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << symbol;
        EXPECT_GT(left, 0) << symbol;
        EXPECT_LT(right, 23) << symbol;
    }
}

TEST(FontsTest, PackagedFamiliesAreUsed) {
    EXPECT_EQ(Fonts::textFamily(), "Sora");
    EXPECT_EQ(Fonts::monoFamily(), "JetBrains Mono");
    EXPECT_EQ(Fonts::mono(11).pixelSize(), 11);
}

TEST(StateBoxTest, EveryAssignmentAnnouncesItself) {
    StateBox<QString> box("a");
    QSignalSpy before(&box, &StateBoxSignals::willChange);
    QSignalSpy after(&box, &StateBoxSignals::changed);
    QString seenBefore;
    QObject::connect(&box, &StateBoxSignals::willChange, [&] { seenBefore = box.value(); });
    box.set("b");
    EXPECT_EQ(seenBefore, "a");  // observers hear of it before the value is stored
    box.set("b");                // the same value again still counts
    EXPECT_EQ(before.count(), 2);
    EXPECT_EQ(after.count(), 2);
    EXPECT_EQ(box.value(), "b");
}

}  // namespace
}  // namespace quavel
