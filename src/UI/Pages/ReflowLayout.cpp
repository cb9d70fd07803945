/*
 * Lays its parts side by side when their preferred widths fit, and stacks them at full width when
 * they do not. Measuring and placing share arrange, so heightForWidth and setGeometry choose the
 * same form for the same width. Beside the items, stretch_ holds one number per item at the same
 * index, and the methods that add or take an item must keep the two in step. Empty items, such as
 * hidden widgets, take neither room nor a gap.
 */
#include "UI/Pages/ReflowLayout.h"

#include <QWidget>

#include <algorithm>

namespace quavel {

ReflowLayout::ReflowLayout(int rowGap, int columnGap, QWidget* parent)
    : ItemListLayout(parent), rowGap_(rowGap), columnGap_(columnGap) {
    setContentsMargins(0, 0, 0, 0);
}

void ReflowLayout::addPart(QWidget* part, int stretch, Qt::Alignment alignment) {
    addChildWidget(part);
    auto* item = new QWidgetItem(part);
    item->setAlignment(alignment);
    items_.append(item);
    stretch_.push_back(stretch);
    invalidate();
}

void ReflowLayout::addPart(QLayout* part, int stretch, Qt::Alignment alignment) {
    addChildLayout(part);
    part->setAlignment(alignment);
    items_.append(part);
    stretch_.push_back(stretch);
    invalidate();
}

// Items that come in through the general QLayout call get stretch 0: in a row they keep their
// preferred width.
void ReflowLayout::addItem(QLayoutItem* item) {
    ItemListLayout::addItem(item);
    stretch_.push_back(0);
}

QLayoutItem* ReflowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    // The index is checked first, as erasing outside the vector would be undefined; the stretch
    // goes along with its item so that later items keep their own.
    stretch_.erase(stretch_.begin() + index);
    return ItemListLayout::takeAt(index);
}

// Parts preferring 300 and 200 with a row gap of 20 need 520: at 520 they share a row, at 519 they
// stack.
bool ReflowLayout::inRow(int width) const {
    int need = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        need += item->sizeHint().width();
        ++shown;
    }
    return need + rowGap_ * std::max(0, shown - 1) <= width;
}

// With apply false this only measures and moves nothing; the height returned is the same either
// way.
int ReflowLayout::arrange(const QRect& rect, bool apply) const {
    std::vector<QLayoutItem*> shown;
    std::vector<int> stretch;
    for (int i = 0; i < items_.size(); ++i)
        if (!items_[i]->isEmpty()) {
            shown.push_back(items_[i]);
            stretch.push_back(stretch_[size_t(i)]);
        }
    if (shown.empty()) return 0;
    if (!inRow(rect.width())) {
        int y = rect.y();
        for (QLayoutItem* item : shown) {
            const int h = heightAt(item, rect.width());
            if (apply) item->setGeometry(QRect(rect.x(), y, rect.width(), h));
            y += h + columnGap_;
        }
        // The loop adds a gap after the last part too, which is taken off here.
        return y - columnGap_ - rect.y();
    }
    // Side by side: each at its preferred width, the rest shared by stretch.
    std::vector<int> widths;
    int used = rowGap_ * int(shown.size() - 1), stretches = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        widths.push_back(shown[i]->sizeHint().width());
        used += widths.back();
        stretches += stretch[i];
    }
    // What is left after preferred widths and gaps; inRow has already made sure that these fit.
    int extra = std::max(0, rect.width() - used);
    for (size_t i = 0; i < shown.size() && stretches > 0; ++i) {
        // Dividing by the stretch still to be served hands out the rounding remainder: 100 over
        // stretches 1 and 2 gives 100 * 1 / 3 = 33, then 67 * 2 / 2 = 67. With no stretch at all
        // the loop is skipped, and the room stays free at the right.
        const int share = extra * stretch[i] / stretches;
        widths[i] += share;
        extra -= share;
        stretches -= stretch[i];
    }
    int height = 0;
    for (size_t i = 0; i < shown.size(); ++i) height = std::max(height, heightAt(shown[i], widths[i]));
    if (apply) {
        int x = rect.x();
        for (size_t i = 0; i < shown.size(); ++i) {
            // The parts of a row all get the height of the tallest.
            shown[i]->setGeometry(QRect(x, rect.y(), widths[i], height));
            x += widths[i] + rowGap_;
        }
    }
    return height;
}

int ReflowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize ReflowLayout::sizeHint() const {
    int width = 0, shown = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) {
            width += item->sizeHint().width();
            ++shown;
        }
    width += rowGap_ * std::max(0, shown - 1);
    const QMargins m = contentsMargins();
    // heightForWidth takes the margins off again, so they are added first; the width left is just
    // what inRow needs for a single row.
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

QSize ReflowLayout::minimumSize() const {
    // Stacked, each part needs only its own least width.
    int width = 0;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The height leaves out the parts, since what they need depends on the width and comes from
    // heightForWidth.
    return {width + m.left() + m.right(), m.top() + m.bottom()};
}

void ReflowLayout::setGeometry(const QRect& rect) {
    // The base call stores the rectangle that contentsRect reads, so it must come first.
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}

}  // namespace quavel
