/*
 * Draws a cell of an album grid by turning the model's item for its row into a Look and handing
 * that to AlbumTilePainter. The index must come straight from an AlbumGridModel, else nothing is
 * drawn. Tile width and hovered row are plain stored values, so the view has to repaint or lay out
 * again after setting them.
 */
#include "UI/Pages/AlbumTileDelegate.h"

#include <QPainter>

#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/CoverCache.h"

namespace quavel {

AlbumTileDelegate::AlbumTileDelegate(CoverCache& covers, QObject* parent)
    : QStyledItemDelegate(parent), covers_(covers) {}

void AlbumTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const AlbumGridModel*>(index.model());
    if (!model) return;
    const AlbumOrder::Item& item = model->item(index.row());
    // Only the cell's top left corner counts; the size comes from width_, 168 by 218 by default,
    // the same as sizeHint().
    const QRect tile(option.rect.topLeft(), QSize(width_, AlbumTilePainter::height(width_)));
    AlbumTilePainter::Look look;
    look.album = &item.album;
    look.editions = item.count;
    look.hover = index.row() == hovered_;
    look.dark = Theme::isDark(option.palette);
    if (!item.album.tracks().empty()) {
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (auto image = covers_.cover(item.album.tracks().front(), int(width_ * dpr))) {
            image->setDevicePixelRatio(dpr);
            look.cover = std::move(image);
        }
    }
    AlbumTilePainter::paint(*painter, tile, look);
}

QSize AlbumTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(width_, AlbumTilePainter::height(width_));
}

}  // namespace quavel
