// Radio buttons and check boxes show their ring and box on a dark window as
// on a light one; pages built anew draw their controls from the pictures
// already kept.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "UI/Kit/IndicatorStyle.h"
#include "UI/Kit/Theme.h"

namespace quavel {
namespace {

// The largest difference in lightness between the indicator's pixels and the
// window behind it.
int outlineContrast(QAbstractButton& button, QStyle::SubElement indicator) {
    button.ensurePolished();
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect box = button.style()->subElementRect(indicator, &option, &button);
    const int window = button.palette().color(QPalette::Window).lightness();
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - window));
    return most;
}

TEST(IndicatorStyle, RingsAndBoxesShowOnADarkWindowAsOnALightOne) {
    IndicatorStyle style;
    for (const bool dark : {true, false}) {
        QRadioButton radio(QStringLiteral("Dark"));
        QCheckBox check(QStringLiteral("Tray"));
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(&radio), static_cast<QAbstractButton*>(&check)}) {
            button->setStyle(&style);
            button->setPalette(Theme::palette(dark));
            button->setAutoFillBackground(true);
        }
        // Unchecked: only the outline tells where to click. Plain Fusion: 72 and 51 light, 22 and 10 dark.
        EXPECT_GE(outlineContrast(radio, QStyle::SE_RadioButtonIndicator), 45) << "dark " << dark;
        EXPECT_GE(outlineContrast(check, QStyle::SE_CheckBoxIndicator), 45) << "dark " << dark;
    }
}

// Each page built anew sets a palette of its own, of the same colours as the
// last page's. The pictures the style keeps of its table header and buttons
// are found again instead of kept once more for every page: 40 pages leave
// the picture cache no fuller than one, and a picture kept before them stays.
TEST(IndicatorStyle, PagesBuiltAnewDrawTheirControlsFromThePicturesAlreadyKept) {
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(2048);  // KiB
    QPixmap before(512, 512);           // 1 MiB, the first to go when the cache runs out of room
    before.fill(Qt::gray);
    const QPixmapCache::Key kept = QPixmapCache::insert(before);
    for (const bool dark : {true, false}) {
        for (int i = 0; i < 20; ++i) {
            QWidget page;
            page.setPalette(Theme::palette(dark));
            page.resize(900, 240);
            auto* column = new QVBoxLayout(&page);
            QStandardItemModel model(3, 5);
            auto* table = new QTableView(&page);
            table->setModel(&model);
            column->addWidget(table);
            column->addWidget(new QPushButton(QStringLiteral("Play all"), &page));
            (void)page.grab();
        }
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(kept, &found));
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(limit);
}

}  // namespace
}  // namespace quavel
