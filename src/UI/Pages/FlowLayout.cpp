/*
 * Breaks a run of item sizes into rows with two passes: measure gives the total size for the
 * layout's size queries, and place gives the rectangles that setGeometry hands out. Both apply the
 * same wrapping rule and must stay in step, or the height a parent reserves would not match the
 * rows laid out. Items that report themselves empty are filtered out before either pass.
 */
#include "UI/Pages/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace quavel {

FlowLayout::FlowLayout(double spacing, QWidget* parent) : ItemListLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// With three items 40 wide, a spacing of 6 and a width of 100, the second ends at 86 and the third
// would end at 132, so it opens a second row and the reported width is 86.
QSizeF FlowLayout::measure(const std::vector<QSizeF>& items, double width, double spacing) {
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF& s : items) {
        // x already holds the gap after the previous item.
        if (x > 0 && x + s.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
        // x runs one gap past the item, so the gap is taken off again.
        widest = std::max(widest, x - spacing);
    }
    // An item wider than the row is reported at the row's width. No items give a size of 0 by 0.
    return {std::min(width, widest), y + rowHeight};
}

std::vector<QRectF> FlowLayout::place(const std::vector<QSizeF>& items, const QRectF& bounds, double spacing) {
    std::vector<QRectF> out;
    out.reserve(items.size());
    double x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF& s : items) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            y += rowHeight + spacing;
            x = bounds.left();
            rowHeight = 0;
        }
        out.emplace_back(QPointF(x, y), s);
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    return out;
}

std::vector<QSizeF> FlowLayout::sizes() const {
    std::vector<QSizeF> out;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.emplace_back(item->sizeHint());
    return out;
}

// Rounded up, so a fractional height does not cut the last row.
int FlowLayout::heightForWidth(int width) const {
    return int(std::ceil(measure(sizes(), width, gap_).height()));
}

QSize FlowLayout::sizeHint() const {
    const QSizeF one = measure(sizes(), std::numeric_limits<double>::infinity(), gap_);
    return {int(std::ceil(one.width())), int(std::ceil(one.height()))};
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item; the height follows heightForWidth.
    int widest = 0, tallest = 0;
    for (const QSizeF& s : sizes()) {
        widest = std::max(widest, int(std::ceil(s.width())));
        tallest = std::max(tallest, int(std::ceil(s.height())));
    }
    return {widest, tallest};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    std::vector<QLayoutItem*> shown;
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) {
            shown.push_back(item);
            sizes.emplace_back(item->sizeHint());
        }
    // Qt's right() is one short of the edge; the pass wants the edge itself.
    const QRectF bounds(rect.x(), rect.y(), rect.width(), rect.height());
    auto boxes = place(sizes, bounds, gap_);
    if (centred_) {
        // Each row's items (one top edge) are moved down to the row's middle.
        std::map<double, double> rowHeights;
        // Comparing doubles exactly works here because place gives all items of a row the very
        // same y.
        for (const QRectF& b : boxes) rowHeights[b.top()] = std::max(rowHeights[b.top()], b.height());
        for (QRectF& b : boxes) b.translate(0, (rowHeights[b.top()] - b.height()) / 2);
    }
    for (size_t i = 0; i < shown.size(); ++i) shown[i]->setGeometry(boxes[i].toRect());
}

}  // namespace quavel
