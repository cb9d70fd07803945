#pragma once
// A row of parts that becomes a column when the width is short: side by side
// at their preferred widths (the extra width shared by their stretch factors,
// each aligned in the row's height as asked) while they all fit, else one
// under the other at the full width. Used by the home page's cards so that a
// narrow page shows every part. Main thread.

#include "UI/Pages/ItemListLayout.h"

#include <vector>

namespace quavel {

class ReflowLayout : public ItemListLayout {
    Q_OBJECT
public:
    // rowGap: between parts side by side; columnGap: between stacked parts.
    ReflowLayout(int rowGap, int columnGap, QWidget* parent = nullptr);

    // `alignment` places the part in the row's height (and to the left when stacked).
    void addPart(QWidget* part, int stretch = 0, Qt::Alignment alignment = Qt::AlignVCenter);
    void addPart(QLayout* part, int stretch = 0, Qt::Alignment alignment = Qt::AlignVCenter);
    // Whether the parts sit side by side at `width`.
    bool inRow(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    int rowGap_, columnGap_;
    std::vector<int> stretch_;
};

}  // namespace quavel
