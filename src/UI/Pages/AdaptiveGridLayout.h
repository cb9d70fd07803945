#pragma once
// A grid whose column count follows its width: as many columns of at least
// `minWidth` as fit with `columnGap` between them, each widened up to
// `maxWidth` (no limit: they share the whole width). Items fill the rows in
// order, top-aligned, at the column's width and the height they want for it;
// rows are `rowGap` apart and as tall as their tallest item. Given less than
// `minWidth`, its one column takes the room given. Main thread.

#include "UI/Pages/ItemListLayout.h"

#include <limits>

namespace quavel {

class AdaptiveGridLayout : public ItemListLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minWidth, int maxWidth, int columnGap, int rowGap, QWidget* parent = nullptr);

    // Rows hold the same number of items (four items: four, two or one a row).
    void setEvenRows(bool even) { even_ = even; }

    // Columns and their width for a content width.
    int columnCount(int width) const;
    int columnWidth(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    int min_, max_, columnGap_, rowGap_;
    bool even_ = false;
};

}  // namespace quavel
