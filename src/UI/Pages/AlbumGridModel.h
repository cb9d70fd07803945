#pragma once
// The items of an album grid: the given albums in the chosen order, one item
// per edition group while editions are grouped. Items are values (album and
// editions count); the tiles are painted from them, no widget per album.
// Main thread.

#include <QAbstractListModel>

#include <vector>

#include "Library/AlbumSort.h"

namespace quavel {

class AlbumGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AlbumGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<Album>& albums() const { return albums_; }
    AlbumSort sort() const { return sort_; }
    bool groupEditions() const { return group_; }
    const AlbumOrder::Item& item(int row) const { return items_[size_t(row)]; }
    // The row of the item showing this album, or −1.
    int rowOf(const std::string& albumId) const;

    void setAlbums(std::vector<Album> albums);
    void setSort(AlbumSort sort);
    void setGroupEditions(bool on);

private:
    void rebuild();

    std::vector<Album> albums_;
    AlbumSort sort_ = AlbumSort::artist;
    bool group_ = true;
    std::vector<AlbumOrder::Item> items_;
};

}  // namespace quavel
