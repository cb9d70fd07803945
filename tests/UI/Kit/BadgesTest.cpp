/*
 * Checks the small format and section labels by drawing them off screen and reading pixels back,
 * next to plain checks of their texts, tiers and sizes. One helper builds tracks from a few
 * numbers and flags, another gives a widget its preferred size and grabs it as an image. The
 * colours come from the shared theme, whose dark or light state is global to the process: a test
 * that depends on it sets it first, and those that go light end by returning to dark. The last
 * test writes pictures of the labels in both appearances.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "Records/Track.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Theme.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// The codec follows from the flags, and DSD is asked first: a DSD track is "DSF" even when it is
// also marked lossless.
Track track(int rate, int bits, bool lossless, bool dsd = false) {
    Track t;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.lossless = lossless;
    t.isDSD = dsd;
    t.codec = dsd ? "DSF" : lossless ? "FLAC" : "MP3";
    return t;
}

// The widget is in no layout and not shown, so it is given its preferred size by hand; the grab
// then draws it at that size.
QImage render(QWidget& w) {
    w.resize(w.sizeHint());
    return w.grab().toImage();
}

TEST(QualityBadgeViewTest, EachTierDrawsItsPlate) {
    test::ScopedLanguage spanish("es");
    struct Case {
        Track track;
        QualityTier tier;
        QString detail;
        QString tooltip;
    };
    // One track per drawn tier. 24 bits at 96 kHz exceeds both 16 bits and 48 kHz; 16 bits at 44.1
    // kHz exceeds neither; 2822400 is 64 times 44100, so DSD64. The decimal comma in "16/44,1"
    // comes from the Spanish set above.
    const Case cases[] = {
        {track(96000, 24, true), QualityTier::hiRes, "24/96",
         "Alta resolución: más de 16 bits o más de 48 kHz, sin pérdida"},
        {track(44100, 16, true), QualityTier::hiFi, "16/44,1", "Calidad CD sin pérdida (16 bits, 44,1/48 kHz)"},
        {track(2822400, 1, true, true), QualityTier::dsd, "DSD64", "DSD nativo"},
    };
    // The second scale proves that the plate grows with it: 24 × 1.4 = 33.6, a fraction, so the
    // height is compared with a tolerance.
    for (double scale : {1.0, 1.4}) {
        for (const Case& c : cases) {
            std::unique_ptr<QualityBadgeView> badge(QualityBadgeView::forTrack(c.track, scale));
            EXPECT_EQ(badge->tier(), c.tier);
            EXPECT_EQ(badge->detail(), c.detail);
            EXPECT_EQ(badge->toolTip(), c.tooltip);
            const QRectF plate = badge->plateRect();
            EXPECT_NEAR(plate.height(), 24 * scale, 0.01);
            const QImage image = render(*badge);
            // The metal half is bright, the detail half nearly black.
            const QColor metal = image.pixelColor(int(plate.left() + 3 * scale), int(plate.center().y()));
            // Sampled close to the top right corner, to keep clear of the detail text, whose
            // bright strokes would spoil the reading.
            const QColor black = image.pixelColor(int(plate.right() - 2 * scale), int(plate.top() + 2 * scale));
            EXPECT_GT(metal.lightnessF(), 0.45) << c.detail.toStdString();
            EXPECT_LT(black.lightnessF(), 0.2) << c.detail.toStdString();
            // The detail text is drawn in the first metal stop over the black half.
            const QColor stop = Theme::qcolor(QualityBadge::metal(c.tier).front());
            bool found = false;
            // Searches only the right end of the plate, three font heights wide, so that the metal
            // half on the left is not mistaken for text. The loop clamps the start to 0 in case
            // the strip is wider than the image.
            const int x0 = int(plate.right() - badge->fontMetrics().height() * 3);
            for (int y = int(plate.top()); y < int(plate.bottom()) && !found; ++y)
                for (int x = std::max(0, x0); x < int(plate.right()) && !found; ++x) {
                    const QColor px = image.pixelColor(x, y);
                    // Smoothed glyph edges blend with the black behind them, so each channel may
                    // be up to 39 off; one such pixel is enough.
                    found = std::abs(px.red() - stop.red()) < 40 && std::abs(px.green() - stop.green()) < 40 &&
                            std::abs(px.blue() - stop.blue()) < 40;
                }
            EXPECT_TRUE(found) << c.detail.toStdString();
        }
    }
}

TEST(QualityBadgeViewTest, LossyDrawsNothingAndTakesNoSpace) {
    std::unique_ptr<QualityBadgeView> badge(QualityBadgeView::forTrack(track(44100, 0, false)));
    EXPECT_EQ(badge->tier(), QualityTier::lossy);
    EXPECT_EQ(badge->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(badge->toolTip().isEmpty());
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without margins or spacing, any width the row asks for could come only from the badge.
    layout->setSpacing(0);
    // The row becomes the badge's parent and deletes it, so the unique_ptr has to let go or the
    // badge would be deleted twice.
    layout->addWidget(badge.release());
    EXPECT_EQ(row.sizeHint().width(), 0);
}

TEST(QualityBadgeViewTest, SourceFormatRateIsTruncated) {
    test::ScopedLanguage english("en");
    SourceFormat f;
    // The fraction must be dropped, giving 44100, which is still the CD tier and reads "44.1".
    f.sampleRate = 44100.9;
    f.bitDepth = 16;
    f.lossless = true;
    std::unique_ptr<QualityBadgeView> badge(QualityBadgeView::forFormat(f));
    EXPECT_EQ(badge->tier(), QualityTier::hiFi);
    EXPECT_EQ(badge->detail(), "16/44.1");
}

TEST(SectionLabelTest, ShowsCapitalsInTheMutedColour) {
    SectionLabel label("Álbumes recientes");
    EXPECT_EQ(label.shownText(), "ÁLBUMES RECIENTES");
    // The capitals are for display only; text() still returns what was passed in.
    EXPECT_EQ(label.text(), "Álbumes recientes");
    // Set before drawing and before the wanted colour is read, so that both belong to the same
    // appearance.
    Theme::setDark(true);
    const QImage image = render(label);
    bool muted = false;
    const QColor want = Theme::muted();
    for (int y = 0; y < image.height() && !muted; ++y)
        for (int x = 0; x < image.width() && !muted; ++x)
            muted = image.pixelColor(x, y) == want;
    // The match is exact, so at least one pixel has to be fully covered by a letter stroke.
    EXPECT_TRUE(muted);
}

TEST(ThemeTest, AppearanceSwitchesThePaletteColumn) {
    Theme::setDark(true);
    // Created after the first switch, so that only the changes below are counted. Setting dark
    // again must not notify, while going light must do so exactly once.
    QSignalSpy spy(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged);
    EXPECT_EQ(Theme::bg(), QColor(18, 20, 24));
    Theme::setDark(true);
    EXPECT_EQ(spy.count(), 0);
    Theme::setDark(false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(Theme::bg(), QColor(242, 239, 232));
    // The expected alpha goes through a QColor as well, because QColor stores channels as integers
    // and 0.09 would not come back exactly.
    EXPECT_EQ(Theme::line().alphaF(), QColor::fromRgbF(0, 0, 0, 0.09f).alphaF());
    EXPECT_EQ(Theme::formatColor(track(2822400, 1, true, true)), QColor(111, 82, 194));
    Theme::setDark(true);
    EXPECT_EQ(Theme::formatColor(track(2822400, 1, true, true)), QColor(169, 139, 232));
    EXPECT_EQ(Theme::formatColor(track(44100, 16, true)), QColor(107, 176, 209));
}

// Not a check: pictures of the badges in both appearances for review.
TEST(BadgesScreenshot, AllTiersAndFormats) {
    test::ScopedLanguage spanish("es");
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        // A new sheet for each appearance: the format badges receive their colour when built, so
        // they have to be created after the switch.
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette pal = sheet.palette();
        pal.setColor(QPalette::Window, Theme::bg());
        sheet.setPalette(pal);
        auto* column = new QVBoxLayout(&sheet);
        column->addWidget(new SectionLabel("Calidad"));
        for (double scale : {0.9, 1.0, 1.4}) {
            auto* row = new QHBoxLayout;
            row->addWidget(QualityBadgeView::forTrack(track(192000, 24, true), scale));
            row->addWidget(QualityBadgeView::forTrack(track(44100, 16, true), scale));
            row->addWidget(QualityBadgeView::forTrack(track(5644800, 1, true, true), scale));
            // The lossy badge takes no space, so each row shows three plates.
            row->addWidget(QualityBadgeView::forTrack(track(44100, 0, false), scale));
            row->addStretch();
            column->addLayout(row);
        }
        column->addWidget(new SectionLabel("Formatos"));
        auto* formats = new QHBoxLayout;
        formats->addWidget(new FormatBadge("FLAC", Theme::formatColor(track(96000, 24, true))));
        formats->addWidget(new FormatBadge("FLAC", Theme::formatColor(track(44100, 16, true))));
        formats->addWidget(new FormatBadge("DSD64", Theme::formatColor(track(2822400, 1, true, true))));
        formats->addWidget(new FormatBadge("MP3", Theme::formatColor(track(44100, 0, false))));
        formats->addStretch();
        column->addLayout(formats);
        // The width is fixed and the height follows the layout, so every row fits in the picture.
        sheet.resize(420, sheet.sizeHint().height());
        EXPECT_FALSE(test::saveScreenshot(sheet, dark ? "badges-dark" : "badges-light").isEmpty());
    }
    // The loop ends in the light appearance; this puts dark back for whatever runs later in the
    // process.
    Theme::setDark(true);
}

}  // namespace
}  // namespace quavel
