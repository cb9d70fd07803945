// The about page: its version line, a column that wraps at the narrowest
// window and stays 760 wide and centred on a wide one, and screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "UI/About/AboutCreatorView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

TEST(AboutCreatorView, VersionLine) {
    struct Case {
        const char* version;
        const char* build;
        const char* shown;
    };
    const Case cases[] = {
        {"1.4.2", "57", "Quavel 1.4.2 · build 57"},
        {"1.4.2", "", "Quavel 1.4.2 · build "},
        {"", "", "Quavel  · build "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutCreatorView::versionText(c.version, c.build), QString::fromUtf8(c.shown)) << c.version;
    AboutCreatorView view("1.4.2", "57");
    EXPECT_EQ(view.findChild<QLabel*>("version")->text(), QString::fromUtf8("Quavel 1.4.2 · build 57"));
}

TEST(AboutCreatorView, ColumnWrapsWhenNarrowAndStaysCentredWhenWide) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        AboutCreatorView view("0.1.0", "12");
        for (const int width : {AboutCreatorView::kMinWidth, 1200}) {
            view.resize(width, 900);
            view.show();
            QApplication::processEvents();
            QWidget* column = view.column();
            EXPECT_LE(column->width(), AboutCreatorView::kColumnWidth);
            const int viewport = view.viewport()->width();
            // Centred: equal margins, to a pixel.
            EXPECT_LE(std::abs(column->x() - (viewport - column->x() - column->width())), 1) << width;
            // Nothing is cut at the right: every text lies within the column.
            for (QLabel* label : column->findChildren<QLabel*>()) {
                const QRect r(label->mapTo(column, QPoint(0, 0)), label->size());
                EXPECT_LE(r.right(), column->width()) << label->text().toStdString();
                if (label->wordWrap()) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->text().toStdString();
                }
            }
            EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("about-%1-%2").arg(width).arg(language)).isEmpty());
        }
    }
}

}  // namespace
}  // namespace quavel
