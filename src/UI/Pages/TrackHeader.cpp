#include "UI/Pages/TrackHeader.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

namespace quavel {

namespace {
constexpr int kCaretWidth = 8;
constexpr int kCaretHeight = 4;
constexpr int kCaretTop = 2;  // below the section's top edge
}  // namespace

TrackHeader::TrackHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QSize TrackHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // The room the toolkit adds for the style's arrow, which is not drawn.
    if (isSortIndicatorShown()) {
        QStyleOptionHeader option;
        initStyleOption(&option);
        size.rwidth() -= size.height() + style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
    }
    // A band above the title for the caret, so it never touches a letter.
    size.rheight() += 2 * kCaretTop + kCaretHeight;
    return size;
}

void TrackHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The title keeps its whole width; the caret is drawn above it.
    option->sortIndicator = QStyleOptionHeader::None;
}

void TrackHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The style leaves the painter clipped to nothing once it has drawn a
    // section: the caret is drawn with the painter as it was before.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex || !rect.isValid()) return;
    const double middle = rect.x() + rect.width() / 2.0;
    const double top = rect.y() + kCaretTop;
    const bool ascending = sortIndicatorOrder() == Qt::AscendingOrder;
    // Up for ascending, down for descending.
    const double tip = ascending ? top : top + kCaretHeight;
    const double base = ascending ? top + kCaretHeight : top;
    QPainterPath caret;
    caret.moveTo(middle - kCaretWidth / 2, base);
    caret.lineTo(middle, tip);
    caret.lineTo(middle + kCaretWidth / 2, base);
    caret.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(caret, palette().color(QPalette::WindowText));
    painter->restore();
}

}  // namespace quavel
