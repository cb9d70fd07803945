/*
 * Serves a sorted, optionally grouped album list to item views. The three setters each change one
 * input, and rebuild derives the shown items from all three inside a full model reset. A reset
 * invalidates the views' indexes, so a number from rowOf holds only until the next rebuild.
 */
#include "UI/Pages/AlbumGridModel.h"

#include "Records/Loc.h"

namespace quavel {

AlbumGridModel::AlbumGridModel(QObject* parent) : QAbstractListModel(parent) {}

int AlbumGridModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant AlbumGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const AlbumOrder::Item& item = items_[size_t(index.row())];
    const Album& a = item.album;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(a.title() + " — " + a.artist());
    // The editions badge's explanation.
    if (role == Qt::ToolTipRole && item.count > 1)
        return QString::fromStdString(Loc::translate("%@ ediciones de este disco", {std::to_string(item.count)}));
    return {};
}

// Compares only the album each item carries, and gives -1 when none matches.
int AlbumGridModel::rowOf(const std::string& albumId) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].album.id() == albumId) return int(i);
    return -1;
}

void AlbumGridModel::setAlbums(std::vector<Album> albums) {
    albums_ = std::move(albums);
    rebuild();
}

void AlbumGridModel::setSort(AlbumSort sort) {
    // An unchanged order returns early, sparing the views a needless reset.
    if (sort == sort_) return;
    sort_ = sort;
    rebuild();
}

void AlbumGridModel::setGroupEditions(bool on) {
    if (on == group_) return;
    group_ = on;
    rebuild();
}

void AlbumGridModel::rebuild() {
    beginResetModel();
    // albums_ keeps the full list, so grouping can be switched off again.
    items_ = AlbumOrder::items(albums_, sort_, group_, Loc::language());
    endResetModel();
}

}  // namespace quavel
