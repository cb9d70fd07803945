/*
 * Builds the manual's window content and keeps the chapter list, the page and the selection in
 * step. build() makes the lasting widgets once; restyle() colours them, and showPage() replaces
 * the whole page whenever the selection or the appearance changes. List clicks, links, the footer
 * button and setSelection() all end in showPage(), which derives the shown chapter from
 * `selection_`. Since the column and the footer belong to the current page, pointers to them must
 * be fetched again after each change.
 */
#include "UI/Manual/ManualView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Manual/ManualBlocks.h"
#include "UI/Shell/ShellText.h"

namespace quavel {
namespace {

// Each list row keeps its chapter's id under this role, so a click can be turned back into a
// selection.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

ManualView::ManualView(QWidget* parent) : ManualView(Manual::manual(), parent) {}

ManualView::ManualView(const std::vector<MChapter>& chapters, QWidget* parent) : QWidget(parent), chapters_(chapters) {
    WindowFit::setMinimum(this, {kMinWidth, kMinHeight});
    setAutoFillBackground(true);
    // The order matters: restyle() looks up widgets that build() creates, and showPage() fills the
    // list selection and the scroll area made there.
    build();
    restyle();
    showPage();
    // A change of appearance repaints the page in the new colours where the reader is.
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] {
        // Read before showPage(), which scrolls to the top. The new page is then sized before the
        // value is put back, because a scroll bar clamps a value to its current range.
        const int at = page_->verticalScrollBar()->value();
        restyle();
        showPage();
        page_->widget()->adjustSize();
        page_->verticalScrollBar()->setValue(at);
    });
}

void ManualView::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("manualSidebar"));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(10, 14, 10, 10);
    side->setSpacing(6);
    auto* heading = new QLabel(loc("Manual de Quavel"));
    heading->setObjectName(QStringLiteral("manualSidebarHeader"));
    heading->setFont(Fonts::text(11, QFont::DemiBold));
    heading->setContentsMargins(8, 0, 0, 0);
    side->addWidget(heading);
    list_ = new QListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(18, 18));
    list_->setFont(Fonts::text(13));
    list_->setSpacing(1);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are added in the order of `chapters_`; restyle() relies on that when it uses a row's
    // number as a chapter index.
    for (const MChapter& chapter : chapters_) {
        auto* item = new QListWidgetItem(QString::fromStdString(chapter.title), list_);
        item->setData(kIdRole, QString::fromStdString(chapter.id));
        item->setSizeHint(QSize(0, 30));
    }
    side->addWidget(list_, 1);
    // Wider than its usual width when a chapter's title needs it, in the language in use.
    const QMargins m = side->contentsMargins();
    // With the side margins of 10 each, a list that needs 290 gives 310, which beats the usual
    // 300; one that needs 250 stays at 300.
    sidebar->setFixedWidth(std::max(kSidebarWidth, m.left() + titleRoom() + m.right()));
    row->addWidget(sidebar);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("manualDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    row->addWidget(divider);

    page_ = new QScrollArea;
    page_->setFrameShape(QFrame::NoFrame);
    page_->setWidgetResizable(true);
    // Shown even on short pages, so the width left for the text does not change from chapter to
    // chapter.
    page_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(page_, 1);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // showPage() changes the list itself; without this test those changes would overwrite
        // `selection_` and start another showPage() inside the first.
        if (syncing_) return;
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        // Clearing the list's selection gives no selection, and the page then falls back to the
        // first chapter.
        selection_ = chosen.isEmpty() ? std::nullopt
                                      : std::optional<std::string>(chosen.front()->data(kIdRole).toString().toStdString());
        showPage();
    });
}

// Needs the list's font, icon size, spacing and rows to be set, so build() calls it after filling
// the list. The icons need not exist yet, since the room for them comes from the icon size.
int ManualView::titleRoom() const {
    // What a row adds around its title (its symbol, the style's margins), measured on a row of the list.
    QStyleOptionViewItem option;
    option.initFrom(list_->viewport());
    option.rect = QRect(0, 0, 1000, 30);
    option.font = list_->font();
    option.fontMetrics = QFontMetrics(list_->font());
    option.decorationSize = list_->iconSize();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    // Stands in for a title: just the left edge of the text area is used below, and the titles are
    // measured separately.
    option.text = QStringLiteral("x");
    QStyle* style = list_->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    // The text starts past the symbol; it needs its own width and the style's margin at each end.
    const int around = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list_).left() + 2 * margin;
    // A title's width in its fractions of a pixel, rounded up: rounded to the
    // nearest, the longest was given a fraction less than it is drawn in and
    // drawn cut ("Right panel: Signal, DSP and Que…").
    const QFontMetricsF metrics(list_->font());
    // Each width is rounded up before it is compared, so a title 212.3 pixels wide counts as 213.
    int widest = 0;
    for (int i = 0; i < list_->count(); ++i)
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(list_->item(i)->text()))));
    // The list's frame, the space around its rows and the scroll bar a short window shows.
    return widest + around + 2 * (list_->frameWidth() + list_->spacing()) +
           style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
}

void ManualView::restyle() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::bg());
    pal.setColor(QPalette::WindowText, Theme::text());
    setPalette(pal);
    auto* divider = findChild<QFrame*>(QStringLiteral("manualDivider"));
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Theme::line());
    divider->setPalette(line);
    QPalette pagePal = page_->palette();
    pagePal.setColor(QPalette::Base, Theme::bg());
    pagePal.setColor(QPalette::Window, Theme::bg());
    page_->setPalette(pagePal);
    QPalette side = list_->palette();
    side.setColor(QPalette::Base, Theme::bg());
    side.setColor(QPalette::Text, Theme::text());
    side.setColor(QPalette::Highlight, Theme::accent());
    side.setColor(QPalette::HighlightedText, Theme::bg());
    list_->setPalette(side);
    auto* heading = findChild<QLabel*>(QStringLiteral("manualSidebarHeader"));
    QPalette muted = heading->palette();
    muted.setColor(QPalette::WindowText, Theme::muted());
    heading->setPalette(muted);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        QIcon icon;
        icon.addPixmap(Symbols::pixmap(chapters_[size_t(i)].icon, 18, Theme::accent(), 2.0), QIcon::Normal);
        // On the selected row the highlight has the accent colour, so the symbol takes the
        // background colour there, as the title does.
        icon.addPixmap(Symbols::pixmap(chapters_[size_t(i)].icon, 18, Theme::bg(), 2.0), QIcon::Selected);
        item->setIcon(icon);
    }
}

void ManualView::setSelection(std::optional<std::string> id) {
    // Stored without checking: with an unknown id, selection() returns that id, the list
    // highlights nothing and the page shows the first chapter.
    selection_ = std::move(id);
    showPage();
}

void ManualView::openLink(const QString& target) {
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    const std::string chapter = target.left(hash < 0 ? target.size() : hash).toStdString();
    // A link to an unknown chapter changes nothing, while a known chapter with an unknown section
    // still opens, at its top.
    if (!Manual::find(chapters_, chapter)) return;
    setSelection(chapter);
    if (hash < 0) return;
    // Searched after setSelection(), which has replaced `column_`. For "problemas#cortes" the
    // widget looked for is named "section:cortes".
    QWidget* section = column_->findChild<QWidget*>(QStringLiteral("section:") + target.mid(hash + 1));
    if (!section) return;
    // The page lays itself out before the section's place is known.
    column_->adjustSize();
    page_->widget()->adjustSize();
    // The section's y within the page widget is the scroll value that brings it to the top; near
    // the end of a page the bar stops at its maximum.
    page_->verticalScrollBar()->setValue(section->mapTo(page_->widget(), QPoint(0, 0)).y());
}

void ManualView::showPage() {
    shown_ = Manual::shown(chapters_, selection_);

    // The list highlights the chosen chapter, or nothing when none is chosen.
    syncing_ = true;
    list_->clearSelection();
    // The loop does not run at all without a selection, which also keeps *selection_ from being
    // read when it is empty.
    for (int i = 0; selection_ && i < list_->count(); ++i) {
        if (list_->item(i)->data(kIdRole).toString().toStdString() == *selection_) {
            list_->setCurrentRow(i);
            list_->item(i)->setSelected(true);
        }
    }
    syncing_ = false;

    // A new page each time: the old one goes, and the new one starts at its top.
    auto* pageWidget = new QWidget;
    pageWidget->setAutoFillBackground(false);
    auto* pageRow = new QHBoxLayout(pageWidget);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("manualColumn"));
    column_->setMaximumWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(14);
    // The previous button goes with the old page, so the pointer is reset here; it stays null when
    // no chapter follows.
    footer_ = nullptr;
    if (shown_) {
        const auto onLink = [this](const QString& target) { openLink(target); };
        stack->addWidget(ManualBlocks::header(*shown_));
        for (const MBlock& b : shown_->blocks) stack->addWidget(ManualBlocks::block(b, onLink));
        if (const MChapter* next = Manual::following(chapters_, shown_->id)) {
            auto* gap = new QVBoxLayout;
            gap->setContentsMargins(0, 18, 0, 0);
            footer_ = new QPushButton(Symbols::icon("arrow.right", ThemePalette::text, 14),
                                      loc("Siguiente: %@", {next->title}));
            footer_->setObjectName(QStringLiteral("manualNext"));
            footer_->setFont(Fonts::text(13));
            // Copied into the handler because the click replaces the page; the handler then
            // depends on neither the loop above nor `next`.
            const std::string id = next->id;
            connect(footer_, &QPushButton::clicked, this, [this, id] { setSelection(id); });
            gap->addWidget(footer_, 0, Qt::AlignLeft);
            stack->addLayout(gap);
        }
    }
    // Takes the spare height, so a short chapter stays at the top.
    stack->addStretch(1);
    // The column grows up to kColumnWidth; in a wider window the rest goes to the empty stretch on
    // its right, which keeps the text to the left.
    pageRow->addWidget(column_, 1);
    pageRow->addStretch(0);
    // Taken out first because setWidget() deletes the widget it replaces at once. The change may
    // come from a link or the button on that very page, whose signal is still being handled, so
    // deleteLater() waits for the event loop.
    QWidget* old = page_->takeWidget();
    page_->setWidget(pageWidget);
    if (old) old->deleteLater();
    page_->verticalScrollBar()->setValue(0);
}

}  // namespace quavel
