// A kept text lands pixel for pixel where QPainter::drawText(rect, flags,
// text) puts it, for the alignments, fonts, places between pixels and
// screens the views use, first drawn and drawn again from what was kept.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/KeptText.h"
#include "UI/Kit/Theme.h"

namespace quavel {
namespace {

// The pixel size grows with dpr while the logical size stays 180 × 40: at 2.0 the image has 360 ×
// 80 pixels, yet the rects below mean the same places. The fill is opaque, so the soft edges of
// the glyphs blend with the same colour in both images.
QImage blank(double dpr) {
    QImage image(QSize(180, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(30, 30, 34));
    return image;
}

TEST(KeptText, LandsWhereDrawTextDraws) {
    QFont meters = Theme::mono();
    meters.setPixelSize(8);  // the level meters' labels
    const QFont fonts[] = {meters, Fonts::mono(11), QFontDatabase::systemFont(QFontDatabase::GeneralFont)};
    const int flags[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignHCenter | Qt::AlignVCenter,
                         Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignTop,
                         Qt::AlignRight | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignBottom};
    // The empty string stands for a label with nothing to show: both ways of drawing must leave
    // the background untouched.
    const QString texts[] = {QStringLiteral("\u221260"), QStringLiteral("0"), QStringLiteral("\u22123.2 dBFS"),
                             QStringLiteral("\u2014 dBFS"), QString()};
    // The second and third rects start and end between pixels, so an aligned text can fall on a
    // fraction of a pixel that the kept drawing has to reproduce.
    const QRectF rects[] = {QRectF(0, 14, 110, 8), QRectF(3.5, 2.25, 150.3, 17.6), QRectF(0.5, 0.5, 40, 30)};
    int drawn = 0;
    for (double dpr : {1.0, 2.0})
        for (const QFont& font : fonts)
            for (int flag : flags)
                for (const QString& text : texts)
                    for (const QRectF& rect : rects) {
                        QImage direct = blank(dpr), kept = blank(dpr);
                        {
                            QPainter p(&direct);
                            p.setFont(font);
                            p.setPen(QColor(200, 190, 120));
                            p.drawText(rect, flag, text);
                        }
                        // One label lives through both frames: the first draws with nothing kept,
                        // the second can use what the first left. Declared inside the loop, it
                        // would never be drawn twice.
                        KeptText label;
                        for (int frame = 0; frame < 2; ++frame) {
                            // Each frame starts on a fresh background, as a second drawing over
                            // the first would darken or thicken the soft edges. After the loop the
                            // image holds the second frame alone.
                            kept = blank(dpr);
                            QPainter p(&kept);
                            p.setFont(font);
                            p.setPen(QColor(200, 190, 120));
                            label.draw(p, rect, flag, text);
                        }
                        EXPECT_EQ(kept, direct) << text.toStdString() << " in " << font.family().toStdString() << " "
                                                << font.pixelSize() << " px, flags " << flag << ", at " << rect.x()
                                                << ", " << rect.y() << ", " << dpr << "×";
                        ++drawn;
                    }
    // 540 combinations: ratios, fonts, flags, texts and rects. An entry added to a list needs its
    // factor changed here.
    EXPECT_EQ(drawn, 2 * 3 * 6 * 5 * 3);
}

}  // namespace
}  // namespace quavel
