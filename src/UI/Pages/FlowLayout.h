#pragma once
// A layout that puts its items left to right at their preferred sizes and
// starts a new row when the next item would pass the right edge; rows are
// top-aligned (or centred), `spacing` apart, as tall as their tallest item. An item wider
// than the row still starts its own row and overflows. Used for chips.
// Main thread (the pure passes: any thread).

#include "UI/Pages/ItemListLayout.h"
#include <QRectF>
#include <QSizeF>

#include <limits>
#include <vector>

namespace quavel {

class FlowLayout : public ItemListLayout {
    Q_OBJECT
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    // Items shorter than their row sit in its middle rather than at its top.
    void setCentredInRows(bool centred) { centred_ = centred; }

    // The size the items need within `width` (infinity: one row).
    static QSizeF measure(const std::vector<QSizeF>& items, double width, double spacing);
    // Each item's rectangle inside `bounds`.
    static std::vector<QRectF> place(const std::vector<QSizeF>& items, const QRectF& bounds, double spacing);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;

    double gap_;
    bool centred_ = false;
};

}  // namespace quavel
