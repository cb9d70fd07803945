// The manual window: what the first opening shows, the list and the page
// following each other, the next-chapter button on every chapter, pages that
// start at their top, links, the column's width, both languages, and
// screenshots of the longest chapter in both appearances.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>

#include "UI/Kit/Theme.h"
#include "UI/Manual/ManualView.h"
#include "UI/Manual/ManualText.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Drives the real manual window, mostly with the real chapters, through its list, footer button,
// links and scroll bar, and reads back the labels and positions that result. The function here
// loads the chapters in the language in force, so tests that depend on the language set a scoped
// guard first and build the view afterwards. Several tests run the event loop between an action
// and a measurement, because layout and scroll ranges settle there. Theme and palette belong to
// the whole process, so tests that change them put the dark ones back.
std::vector<MChapter> program() {
    std::string error;
    std::vector<MChapter> chapters = Manual::load(&error);
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // recorded here and the caller goes on with an empty list.
    EXPECT_FALSE(chapters.empty()) << error;
    return chapters;
}

QString highlighted(ManualView& view) {
    // Read from the list widget and not from the view's own selection, so a test can tell when the
    // two disagree. No selected row gives an empty string.
    const auto chosen = view.chapterList()->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.front()->text();
}

// The words on the page, in reading order.
QStringList pageTexts(ManualView& view) {
    QStringList out;
    // The accessible name is preferred where a label has one, since the label's own text may carry
    // markup. A label without text is skipped even if it is named.
    for (QLabel* label : view.column()->findChildren<QLabel*>())
        if (!label->text().isEmpty()) out << (label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
    return out;
}

// The list's own kind of delegate, which also keeps each row's text as it
// was drawn: what the viewport shows of the row's text rectangle, less the
// style's margins, holds it whole or cut with an ellipsis.
class DrawnTexts : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keyed by row, so drawing a row again replaces its entry. Mutable because paint is const.
    mutable std::map<int, QString> texts;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The base class fills in a copy of its own while painting, so this copy has to be filled
        // too before its text, font and elide mode can be read.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(row.widget);
        const QRect shown = view->viewport()->rect();
        // A row the list shows whole; one cut by its top or foot is read when it is scrolled to.
        if (shown.top() > row.rect.top() || shown.bottom() < row.rect.bottom()) return;
        QStyle* style = view->style();
        // The common style leaves this margin on both sides of an item's text; without taking it
        // off, the width would be too generous and a cut title could pass as whole.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &row, view);
        // A row can be wider than the viewport, and what lies beyond the right edge is not seen,
        // so the text rectangle ends where the viewport does.
        text.setRight(std::min(text.right(), shown.right()));
        text.adjust(margin, 0, -margin, 0);
        // elidedText returns the string unchanged when it fits and a shortened one with an
        // ellipsis when it does not, so comparing with the item's text is enough to find a cut
        // title.
        texts[index.row()] = QFontMetrics(row.font).elidedText(row.text, row.textElideMode, text.width());
    }
};

TEST(ManualView, OpensOnTheFirstChapterAndClearingTheListKeepsItShown) {
    test::ScopedLanguage spanish("es");
    const auto chapters = program();
    ManualView view(chapters);
    view.resize(1100, 780);
    view.show();
    // With no choice made beforehand, the view selects the first chapter itself.
    EXPECT_EQ(view.selection(), std::optional<std::string>("inicio"));
    EXPECT_EQ(view.shownChapter()->id, "inicio");
    EXPECT_EQ(highlighted(view), QString::fromUtf8("Empieza aquí"));
    ASSERT_EQ(view.chapterList()->count(), int(chapters.size()));
    // Selection and shown chapter part here: the selection becomes empty and no row is lit, but
    // the page falls back to the first chapter.
    view.chapterList()->clearSelection();
    EXPECT_EQ(view.selection(), std::nullopt);
    EXPECT_EQ(view.shownChapter()->id, "inicio");
    EXPECT_EQ(highlighted(view), QString());
    EXPECT_EQ(view.column()->findChild<QLabel*>("chapterTitle")->accessibleName(), QString::fromUtf8("Empieza aquí"));
    // Picking a row shows that chapter.
    view.chapterList()->item(2)->setSelected(true);
    EXPECT_EQ(view.shownChapter()->id, chapters[2].id);
}

TEST(ManualView, EveryChapterButTheLastLeadsToTheNextFromItsTop) {
    test::ScopedLanguage spanish("es");
    const auto chapters = program();
    ManualView view(chapters);
    view.resize(1000, 640);
    view.show();
    for (size_t i = 0; i < chapters.size(); ++i) {
        // Fatal, because the rest of the pass presses on from this chapter; a wrong one would make
        // the later messages misleading.
        ASSERT_EQ(view.shownChapter()->id, chapters[i].id);
        EXPECT_EQ(highlighted(view), QString::fromStdString(chapters[i].title));
        // Every block of the chapter is on the page.
        EXPECT_GE(view.column()->layout()->count(), int(chapters[i].blocks.size()) + 1) << chapters[i].id;
        // Asked for again on each pass, since the button belongs to the chapter shown and is null
        // on the last.
        QPushButton* next = view.footerButton();
        if (i + 1 == chapters.size()) {
            EXPECT_EQ(next, nullptr) << "the last chapter has no next one";
            break;
        }
        ASSERT_NE(next, nullptr) << chapters[i].id;
        EXPECT_EQ(next->text(), QString::fromStdString("Siguiente: " + chapters[i + 1].title));
        // Read down to the button, then press it: the next chapter starts at its top.
        QApplication::processEvents();
        // Scrolling to the foot first gives the later check for 0 its meaning: a page that merely
        // kept its old position would fail it. The events processed before this let the layout set
        // the bar's range.
        view.page()->verticalScrollBar()->setValue(view.page()->verticalScrollBar()->maximum());
        next->click();
        QApplication::processEvents();
        EXPECT_EQ(view.selection(), std::optional<std::string>(chapters[i + 1].id));
        EXPECT_EQ(view.page()->verticalScrollBar()->value(), 0) << chapters[i + 1].id;
    }
}

TEST(ManualView, StepsAreNumberedAndKeysKeepTheirOrder) {
    // Built by hand, so the expected words do not depend on the manual's data or on the language.
    MChapter c{"uno", "Uno", "sparkles", {}};
    MBlock steps;
    steps.kind = MBlock::Kind::steps;
    steps.steps = {"Primero", "Segundo", "Tercero"};
    MBlock keys;
    keys.kind = MBlock::Kind::keys;
    keys.keys = {{"Ctrl 1", "Ventana"}, {"Espacio", "Pausa"}, {"Ctrl ?", "Este manual"}};
    c.blocks = {steps, keys};
    const std::vector<MChapter> chapters{c};
    ManualView view(chapters);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    const QStringList texts = pageTexts(view);
    // The step numbers are not in this list, because they are painted and are not labels. Each key
    // caption comes right before its description.
    const QStringList expected{"Uno", "Primero", "Segundo", "Tercero", "Ctrl 1", "Ventana",
                               "Espacio", "Pausa", "Ctrl ?", "Este manual"};
    EXPECT_EQ(texts, expected);
    // The numbers are drawn in the circles beside the steps, in order.
    auto* first = view.column()->findChildren<QLabel*>().at(1);
    // Index 0 is the chapter title, so the first two steps are labels 1 and 2.
    auto* second = view.column()->findChildren<QLabel*>().at(2);
    // Both positions are mapped to the view, as the labels may have different parents and their
    // own y values could not be compared.
    EXPECT_LT(first->mapTo(&view, QPoint()).y(), second->mapTo(&view, QPoint()).y());
    // The only chapter is also the last one, so there is nothing to go on to.
    EXPECT_EQ(view.footerButton(), nullptr);
}

TEST(ManualView, AManualThatCouldNotBeReadShowsAnEmptyPage) {
    const std::vector<MChapter> none;
    ManualView view(none);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.shownChapter(), nullptr);
    EXPECT_EQ(view.chapterList()->count(), 0);
    EXPECT_EQ(view.footerButton(), nullptr);
    // Choosing a chapter and opening a link must be harmless with no chapters to find, and must
    // not bring up a page.
    view.setSelection(std::string("inicio"));
    view.openLink(QStringLiteral("inicio#pasos"));
    EXPECT_EQ(view.shownChapter(), nullptr);
}

TEST(ManualView, SidebarKeepsItsWidthAndTheColumnNeverPasses760) {
    test::ScopedLanguage spanish("es");
    const auto chapters = program();
    ManualView view(chapters);
    // Taken before the window is shown or resized, as the reference that each window width below
    // is compared with.
    const int sidebar = view.chapterList()->parentWidget()->width();
    EXPECT_GE(sidebar, ManualView::kSidebarWidth);
    // The sidebar may be somewhat wider than its base width, by at most 60 pixels.
    EXPECT_LE(sidebar, ManualView::kSidebarWidth + 60);
    // From the least width to one far beyond the column's, where the column has to stop growing
    // and stay at the left.
    for (const int width : {ManualView::kMinWidth, 1100, 1900}) {
        view.resize(width, ManualView::kMinHeight);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.chapterList()->parentWidget()->width(), sidebar) << width;
        EXPECT_LE(view.column()->width(), ManualView::kColumnWidth) << width;
        EXPECT_EQ(view.column()->x(), 0) << width;
        for (QLabel* label : view.column()->findChildren<QLabel*>()) {
            // Only wrapped labels trade width for height; one lower than heightForWidth asks for
            // would have its last lines cut off.
            if (!label->wordWrap()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->accessibleName().toStdString();
        }
    }
    EXPECT_EQ(view.minimumSize(), QSize(ManualView::kMinWidth, ManualView::kMinHeight));
}

// Every chapter's title reads whole in the list, in both languages ("Right
// panel: Signal, DSP and Queue" the longest), at the window's least size.
TEST(ManualView, EveryChapterTitleReadsWholeInTheList) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        const auto chapters = program();
        ManualView view(chapters);
        view.resize(ManualView::kMinWidth, ManualView::kMinHeight);
        view.show();
        // Rows are recorded only when they are painted, so the window has to be exposed first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QListWidget* list = view.chapterList();
        // The list's rows as its delegate draws them.
        auto* drawn = new DrawnTexts(list);
        list->setItemDelegate(drawn);
        // Each row in view, the list scrolled as a reader would.
        for (int i = 0; i < list->count(); ++i) {
            list->scrollToItem(list->item(i));
            // repaint draws at once, where update would only queue a paint, and the row just
            // scrolled to could be out of view again by then.
            list->viewport()->repaint();
        }
        // A row that was not once seen whole has no entry, so this catches rows the scrolling
        // missed before the texts are compared. The loop below would otherwise add empty entries
        // for them.
        ASSERT_EQ(int(drawn->texts.size()), list->count()) << language;
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(drawn->texts[i], list->item(i)->text()) << language << ": drawn as \""
                                                              << drawn->texts[i].toStdString() << "\"";
        EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("manual-least-%1").arg(language)).isEmpty());
    }
}

TEST(ManualView, LinksOpenTheirChapterOrSection) {
    test::ScopedLanguage spanish("es");
    const auto chapters = program();
    ManualView view(chapters);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();
    // A link on the page is live and leads where it says.
    view.setSelection(std::string("sonido"));
    QLabel* linked = nullptr;
    // Found by the href in its text, which also shows that the page carries the "manual:" form. If
    // several labels match, the last is used, which is as good as another here.
    for (QLabel* label : view.column()->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("manual:airplay"))) linked = label;
    ASSERT_NE(linked, nullptr);
    // Emits what Qt emits when a reader clicks the link, so the connection from label to view is
    // tested, prefix included; openLink below is called with the bare target.
    emit linked->linkActivated(QStringLiteral("manual:inicio"));
    EXPECT_EQ(view.shownChapter()->id, "inicio");
    // A section link scrolls its heading to the top of the page.
    view.openLink(QStringLiteral("sonido#ajustes"));
    QApplication::processEvents();
    EXPECT_EQ(view.shownChapter()->id, "sonido");
    QWidget* section = view.column()->findChild<QWidget*>(QStringLiteral("section:ajustes"));
    ASSERT_NE(section, nullptr);
    // Rules out a page that did not scroll, which could otherwise agree with the next check if
    // both values were 0.
    EXPECT_GT(view.page()->verticalScrollBar()->value(), 0);
    // A heading near the foot cannot reach the top, because the bar stops at its maximum; the
    // smaller of the two is the place to expect. The heading is measured within the scrolled
    // widget, so its y does not depend on the current scroll.
    EXPECT_EQ(view.page()->verticalScrollBar()->value(),
              std::min(section->mapTo(view.page()->widget(), QPoint()).y(), view.page()->verticalScrollBar()->maximum()));
    // An unknown target changes nothing.
    view.openLink(QStringLiteral("nada"));
    EXPECT_EQ(view.shownChapter()->id, "sonido");
}

TEST(ManualView, ChangingTheAppearanceKeepsTheChapterAndThePlace) {
    test::ScopedLanguage spanish("es");
    const auto chapters = program();
    ManualView view(chapters);
    view.resize(1000, 640);
    view.show();
    view.setSelection(std::string("biblioteca"));
    QApplication::processEvents();
    view.page()->verticalScrollBar()->setValue(400);
    // Kept only to compare addresses: the column is replaced on a change of theme, so this pointer
    // must not be dereferenced afterwards.
    const QWidget* before = view.column();
    Theme::setDark(false);
    QApplication::processEvents();
    EXPECT_NE(view.column(), before) << "the page is drawn again in the new colours";
    EXPECT_EQ(view.shownChapter()->id, "biblioteca");
    // The new column starts without a scroll position of its own, so the old value has to be
    // carried over once the layout has run.
    EXPECT_EQ(view.page()->verticalScrollBar()->value(), 400);
    // The theme outlives this test, and later ones would otherwise draw in light colours.
    Theme::setDark(true);
}

TEST(ManualView, EnglishSessionReadsTheEnglishTable) {
    test::ScopedLanguage english("en");
    const auto chapters = program();
    ManualView view(chapters);
    view.resize(1100, 780);
    view.show();
    EXPECT_EQ(highlighted(view), QStringLiteral("Start here"));
    EXPECT_EQ(view.findChild<QLabel*>("manualSidebarHeader")->text(), QStringLiteral("Quavel Manual"));
    EXPECT_TRUE(view.footerButton()->text().startsWith(QStringLiteral("Next: ")));
    view.setSelection(std::string("sonido"));
    const QStringList texts = pageTexts(view);
    // "Tip" and "Careful" are the viewer's own headings for the callouts, so finding them shows
    // that its texts are translated along with the data. "AirPlay" reads the same in both
    // languages.
    EXPECT_TRUE(texts.contains(QStringLiteral("Tip")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Careful")));
    EXPECT_TRUE(texts.contains(QStringLiteral("AirPlay")));
}

TEST(ManualView, ScreenshotsOfTheLongestChapter) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        const auto chapters = program();
        // Picked by number of blocks, with the first winning a tie. By the counts the data test
        // expects this is "biblioteca", with 29 blocks against 28 for "panel".
        size_t longest = 0;
        for (size_t i = 0; i < chapters.size(); ++i)
            if (chapters[i].blocks.size() > chapters[longest].blocks.size()) longest = i;
        for (const bool dark : {true, false}) {
            Theme::setDark(dark);
            // The palette is set beside the theme, so that widgets drawn from the application's
            // palette match the page in the picture.
            QApplication::setPalette(Theme::palette(dark));
            ManualView view(chapters);
            view.setSelection(chapters[longest].id);
            view.resize(1100, 780);
            view.show();
            QApplication::processEvents();
            // Chapter, appearance and language go into the name, as in
            // "manual-biblioteca-dark-es", so the four passes do not overwrite each other.
            const QString name = QStringLiteral("manual-%1-%2-%3")
                                     .arg(QString::fromStdString(chapters[longest].id), dark ? "dark" : "light", language);
            EXPECT_FALSE(test::saveScreenshot(view, name).isEmpty());
            // The chapters with steps, callouts and the key table, as the window shows them.
            if (std::string(language) != "es") continue;
            for (const char* other : {"sonido", "atajos", "problemas"}) {
                view.setSelection(std::string(other));
                // Compared as strings, since == on two char pointers would compare addresses.
                // "sonido" is scrolled down to bring a later part of it into the picture; the
                // others are taken from the top.
                view.page()->verticalScrollBar()->setValue(other == std::string("sonido") ? 620 : 0);
                QApplication::processEvents();
                EXPECT_FALSE(
                    test::saveScreenshot(view, QStringLiteral("manual-%1-%2").arg(other, dark ? "dark" : "light")).isEmpty());
            }
        }
    }
    // The loop ends in the light appearance, so theme and palette are both set back for the tests
    // that follow.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

}  // namespace
}  // namespace quavel
