// Radio buttons and check boxes show their ring and box on a dark window as
// on a light one.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QStyleOption>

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

}  // namespace
}  // namespace quavel
