#pragma once
// The frame the album and artist pages share: a transparent vertical scroll
// area over the page's own backdrop, holding one column at most kMaxWidth
// wide (padded 44 at the sides, 40 on top and 56 below) centred in the
// view, and the dark palette both pages keep whatever the appearance.
// Main thread.

#include <QPalette>
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quavel {
class NotesCard;
class NotesStore;
}

namespace quavel::PageFrame {

inline constexpr int kMaxWidth = 1640;

QPalette darkPalette();

// The pages' main block: `main` beside a 420-wide column of `side` (wide), or
// everything stacked (narrow), added to `stack`.
void mainBlock(QVBoxLayout* stack, QWidget* main, const std::vector<QWidget*>& side, bool wide, QWidget* parent);
// The note card both pages show for `key`.
NotesCard* notesFor(const std::string& key, NotesStore* store, QWidget* parent);
// Puts `next` where `old` stands in its parent's layout and lets `old` go.
void replace(QWidget* old, QWidget* next);

// Holds a column as wide as the view up to `maxWidth`, centred; never wider
// than the view, in a scroll area that resizes it.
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
