#pragma once
// The header of a track table: the sort mark is a small caret over the middle
// of its column's title, in a band the header keeps above its titles, so no
// column needs more width for it than for its title (the style's arrow at the
// right end would widen every column, sorted or not, by the header's height).
// Main thread.

#include <QHeaderView>

namespace quavel {

class TrackHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TrackHeader(QWidget* parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace quavel
