#pragma once
// Paints the tiles of an album grid from its model's items, with the cover
// from a CoverCache and the hover look for the row its view names. Main thread.

#include <QStyledItemDelegate>

namespace quavel {

class CoverCache;

class AlbumTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlbumTileDelegate(CoverCache& covers, QObject* parent = nullptr);

    void setTileWidth(int width) { width_ = width; }
    int tileWidth() const { return width_; }
    void setHoveredRow(int row) { hovered_ = row; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CoverCache& covers_;
    int width_ = 168;
    int hovered_ = -1;
};

}  // namespace quavel
