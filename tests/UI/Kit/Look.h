#pragma once
// Whether a part of a window, as it draws now, is all of one look: the
// colours of its texts and, for the information drawer, its panel and the
// placeholders of its covers.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <string>

#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Theme.h"

namespace quavel::test {

// Every text shown is in the look's text, muted or accent colour.
inline void expectTextsInLook(QWidget& part, bool dark, const std::string& look) {
    const QString ours[] = {Theme::dyn(ThemePalette::text, dark).name(), Theme::dyn(ThemePalette::muted, dark).name(),
                            Theme::dyn(ThemePalette::accent, dark).name()};
    for (auto* label : part.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&part) || label->text().isEmpty()) continue;
        const QString ink = label->palette().color(label->foregroundRole()).name();
        EXPECT_TRUE(ink == ours[0] || ink == ours[1] || ink == ours[2])
            << look << ": \"" << label->text().toStdString() << "\" in " << ink.toStdString();
    }
}

inline void expectDrawerLook(QWidget& drawer, bool dark, const std::string& where) {
    const std::string look = where + (dark ? ", dark" : ", light");
    const QImage shown = drawer.grab().toImage();
    EXPECT_EQ(shown.pixelColor(3, shown.height() - 3).name().toStdString(),
              Theme::dyn(ThemePalette::panel, dark).name().toStdString())
        << look << ": the panel";
    for (auto* cover : drawer.findChildren<ArtworkView*>()) {
        if (!cover->isVisibleTo(&drawer)) continue;
        const QImage art = cover->grab().toImage();
        EXPECT_EQ(art.pixelColor(art.width() / 2, 3).lightness() < 128, dark) << look << ": a cover's placeholder";
    }
    expectTextsInLook(drawer, dark, look);
}

}  // namespace quavel::test
