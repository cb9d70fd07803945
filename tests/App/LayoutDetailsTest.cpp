// Details of layout a user sees at once: the rename box holds its field at its
// top, a list of tracks that fits its room shows no scroll bar, and a
// button's menu arrow follows its text on its line. Screenshots for review.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

#include "Library/ArtworkStore.h"
#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Records/AppNav.h"
#include "UI/Kit/IndicatorStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Playlists/PlaylistsSidebarSection.h"
#include "UI/Tags/TagEditorSheet.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// The rename box holds its field at its top, with no empty line above it.
TEST(LayoutDetailsTest, TheRenameFieldStandsAtTheTopOfItsBox) {
    const PlaylistsSidebarSection::Dialogs dialogs = PlaylistsSidebarSection::alertDialogs();
    for (const char* language : {"en", "es"})
        for (const bool dark : {true, false}) {
            test::ScopedLanguage scoped(language);
            QApplication::setPalette(Theme::palette(dark));
            int gap = -1;
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                auto* field = dialog->findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                gap = field->y() - dialog->layout()->contentsMargins().top();
                test::saveScreenshot(*dialog, QStringLiteral("playlist-rename-%1-%2").arg(language, dark ? "dark" : "light"));
                dialog->close();
            });
            dialogs.rename(nullptr, "Road trip");
            EXPECT_EQ(gap, 0) << language;
        }
    QApplication::setPalette(Theme::palette(true));
}

struct TagEditorListTest : test::LibraryHarness {
    ArtworkStore artwork{dir + "/art"};
    AppNav nav;
};

// The tag editor's list of five tracks fits its room: no scroll bar, and the
// rows as wide as the list.
TEST_F(TagEditorListTest, AListThatFitsShowsNoScrollBar) {
    test::ScopedLanguage english("en");
    for (int n = 1; n <= 5; ++n)
        test::makeFlac(music + "/Ana/Mar/0" + std::to_string(n) + ".flac",
                       {"TITLE=Song " + std::to_string(n), "ARTIST=Ana", "ALBUM=Mar", "TRACKNUMBER=" + std::to_string(n)});
    make();
    library->addFolder(music);
    ASSERT_TRUE(idle());
    ASSERT_EQ(library->albums().size(), 1u);
    ASSERT_EQ(library->albums().front().tracks().size(), 5u);
    TagEditorSheet editor(library->albums().front(), TagEditorSheet::Services{library.get(), &artwork, &nav});
    editor.show();
    QCoreApplication::processEvents();
    auto* scroll = editor.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GE(scroll->viewport()->height(), scroll->widget()->minimumSizeHint().height());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->widget()->width(), scroll->width());
    test::saveScreenshot(editor, QStringLiteral("tag-editor-five-rows"));
}

// The rows and columns where `image` differs from its top-left pixel (the background).
QRect drawnIn(const QImage& image, int fromX, int toX) {
    const QColor background = image.pixelColor(0, 0);
    QRect drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (image.pixelColor(x, y) != background) drawn |= QRect(x, y, 1, 1);
    return drawn;
}

// A button with a text beside its icon that opens a menu ("Add module") shows
// its arrow after the text, on the text's line, not in its corner below it.
TEST(LayoutDetailsTest, AMenusArrowFollowsItsButtonsTextOnItsLine) {
    IndicatorStyle style;
    QToolButton button;
    button.setStyle(&style);
    button.setAutoFillBackground(true);
    button.setAutoRaise(true);
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setIcon(Symbols::icon("plus", QColor(Qt::darkYellow), 14));
    button.setText(QStringLiteral("Add module"));
    QMenu menu;
    menu.addAction(QStringLiteral("EQ"));
    button.setMenu(&menu);
    button.setPopupMode(QToolButton::InstantPopup);
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    test::saveScreenshot(button, QStringLiteral("add-module-button"));
    const int arrowRoom = style.pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    const QRect text = drawnIn(image, button.iconSize().width() + 4, image.width() - arrowRoom);
    const QRect arrow = drawnIn(image, image.width() - arrowRoom, image.width());
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(arrow.isEmpty());
    EXPECT_LE(std::abs(arrow.center().y() - text.center().y()), 2)
        << "arrow rows " << arrow.top() << "-" << arrow.bottom() << ", text rows " << text.top() << "-" << text.bottom();
    EXPECT_LT(text.right(), arrow.left());
}

}  // namespace
}  // namespace quavel
