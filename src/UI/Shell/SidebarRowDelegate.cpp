/*
 * Draws a row in two passes: the style paints it with a title already cut to fit, then the count
 * goes on top at the right. shownTitle() reserves the room that paint() fills, so both must use
 * the same count font and inset.
 */
#include "UI/Shell/SidebarRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

constexpr int kCountInset = 10;  // from the row's trailing edge
constexpr int kCountGap = 8;     // between the title and the count

QFont countFont() { return Fonts::mono(11); }

QStyle* styleOf(const QStyleOptionViewItem& option) {
    // An option that carries no widget is drawn in the application's style.
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

QString SidebarRowDelegate::shownTitle(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString count = index.data(kCountRole).toString();
    const QRect text = styleOf(opt)->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // The style keeps a few pixels of margin inside the text rectangle.
    const int margin = styleOf(opt)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    int right = text.right() - margin;
    // With the row's right edge at 199 and a count 20 pixels wide, the title must end by 199 - 10
    // - 20 - 8 = 161.
    if (!count.isEmpty())
        right = std::min(right, opt.rect.right() - kCountInset - QFontMetrics(countFont()).horizontalAdvance(count) - kCountGap);
    // In a very narrow row the room would turn negative; it is held at 0.
    return QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideMiddle, std::max(right - (text.left() + margin), 0));
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // initStyleOption() has just put the full title in, so the cut one must be set after it.
    opt.text = shownTitle(option, index);
    styleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QString count = index.data(kCountRole).toString();
    if (count.isEmpty()) return;
    // The view uses the same painter for other rows, so font and pen are put back afterwards.
    painter->save();
    painter->setFont(countFont());
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Theme::muted());
    painter->drawText(option.rect.adjusted(0, 0, -kCountInset, 0), Qt::AlignRight | Qt::AlignVCenter, count);
    painter->restore();
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 26 pixels high; a header's own 34 passes through.
    size.setHeight(std::max(size.height(), 26));
    // A long title is cut to the column, not the column widened to the title.
    size.setWidth(0);
    return size;
}

}  // namespace quavel
