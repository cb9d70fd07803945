#pragma once
// The frame the album and artist pages share: a transparent vertical scroll
// area over the page's own backdrop, holding one column at most kMaxWidth
// wide (padded 44 at the sides, 40 on top and 56 below) centred in the
// view, and the dark palette both pages keep whatever the appearance.
// Main thread.

#include <QPalette>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quavel::PageFrame {

inline constexpr int kMaxWidth = 1640;

QPalette darkPalette();

// Holds a column as wide as the view up to `maxWidth`, centred.
class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget* column, int maxWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* centre_;
    int max_;
};
// Fills `page` with a scroll area whose viewport lets the page's painting
// show through; returns the column to fill (spacing 44).
QScrollArea* scroll(QWidget& page, QVBoxLayout*& column);

}  // namespace quavel::PageFrame
