/*
 * Lays visible items out in rows of equally wide columns, with as many columns as the width
 * allows. One routine, arrange(), both measures and places, so the height reported for a width
 * matches the geometry later applied.
 */
#include "UI/Pages/AdaptiveGridLayout.h"

#include <algorithm>

namespace quavel {

AdaptiveGridLayout::AdaptiveGridLayout(int minWidth, int maxWidth, int columnGap, int rowGap, QWidget* parent)
    : ItemListLayout(parent), min_(minWidth), max_(maxWidth), columnGap_(columnGap), rowGap_(rowGap) {
    setContentsMargins(0, 0, 0, 0);
}

int AdaptiveGridLayout::columnCount(int width) const {
    // n columns need n - 1 gaps, hence the gap added on both sides: with minimum 150, gap 10 and
    // width 500, 510 / 160 gives 3.
    int n = std::max(1, (width + columnGap_) / (min_ + columnGap_));
    // Reduces the count until the rows come out full: 4 items in 3 columns become 2 by 2, while 5
    // items drop to a single column unless all 5 fit.
    if (even_) {
        int shown = 0;
        for (QLayoutItem* item : items_) shown += item->isEmpty() ? 0 : 1;
        if (shown > 0) n = std::min(n, shown);
        while (n > 1 && shown % n != 0) --n;
    }
    return n;
}

int AdaptiveGridLayout::columnWidth(int width) const {
    const int n = columnCount(width);
    // Narrower than one column's least width, the one column takes the room there is.
    if (width < min_) return std::max(0, std::min(max_, width));
    return std::min(max_, std::max(min_, (width - columnGap_ * (n - 1)) / n));
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    const int n = columnCount(rect.width());
    const int w = columnWidth(rect.width());
    int y = rect.y(), column = 0, rowHeight = 0, rows = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        if (column == n) {
            y += rowHeight + rowGap_;
            column = 0;
            rowHeight = 0;
        }
        const int h = heightAt(item, w);
        if (apply) item->setGeometry(QRect(rect.x() + column * (w + columnGap_), y, w, h));
        rowHeight = std::max(rowHeight, h);
        if (column == 0) ++rows;
        ++column;
    }
    // Measured from the top of rect, without a gap after the last row; with no visible item it is
    // 0.
    return rows ? y + rowHeight - rect.y() : 0;
}

int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AdaptiveGridLayout::sizeHint() const {
    const int width = min_ * 2 + columnGap_;
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const { return {min_, 0}; }

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

}  // namespace quavel
