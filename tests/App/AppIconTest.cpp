/*
 * Draws the program's icon from its SVG resource at five sizes, checks that each is mostly opaque,
 * and saves the row on a light and a dark backdrop.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QLabel>
#include <QPainter>

#include "support/Screenshot.h"

namespace quavel {
namespace {

TEST(AppIconTest, TheIconDrawsAtTheDesktopsSizes) {
    const QIcon icon(QStringLiteral(":/quavel.svg"));
    const int sizes[] = {16, 32, 48, 128, 256};
    // The sizes add up to 480 and the six gaps of 12 to 72, so the sheet is 552 wide; its height
    // of 280 leaves 12 above and below the largest icon.
    QImage sheet(16 + 32 + 48 + 128 + 256 + 6 * 12, 256 + 24, QImage::Format_ARGB32);
    for (const QColor& backdrop : {QColor(236, 236, 236), QColor(36, 36, 40)}) {
        sheet.fill(backdrop);
        QPainter p(&sheet);
        int x = 12;
        for (const int size : sizes) {
            const QImage image = icon.pixmap(size, size).toImage();
            ASSERT_EQ(image.size(), QSize(size, size)) << size;
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int i = 0; i < size; ++i) opaque += image.pixelColor(i, y).alpha() > 200;
            EXPECT_GT(opaque, size * size / 2) << size;  // a full tile, not a faint outline
            // Icons share a bottom edge: the 16-pixel one starts at y = 252, the 256-pixel one at
            // 12.
            p.drawImage(QPoint(x, 12 + 256 - size), image);
            x += size + 12;
        }
        // The painter must let go of the sheet before it is copied into a pixmap.
        p.end();
        QLabel shown;
        shown.setPixmap(QPixmap::fromImage(sheet));
        shown.resize(sheet.size());
        EXPECT_FALSE(test::saveScreenshot(shown, backdrop.lightness() > 128 ? "app_icon_light" : "app_icon_dark")
                         .isEmpty());
    }
}

}  // namespace
}  // namespace quavel
