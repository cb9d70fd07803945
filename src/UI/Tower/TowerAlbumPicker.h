#pragma once
// The CD player's album chooser, 380 × 430: a search field and the library's
// albums that match it (recomputed on every keystroke), as a virtualised
// list of cover, title, artist and format. Clicking a row picks the album;
// closing is up to the caller. Main thread.

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "Records/Album.h"

class QLineEdit;
class QListView;

namespace quavel {

class Library;

class TowerAlbumList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TowerAlbumList(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setAlbums(std::vector<Album> albums);
    const std::vector<Album>& albums() const { return albums_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The row's cover when loaded; asks for it once otherwise.
    QImage cover(int row) const;

private:
    std::vector<Album> albums_;
    mutable QHash<QString, QImage> covers_;
    mutable QHash<QString, bool> asked_;
};

class TowerAlbumPicker : public QWidget {
    Q_OBJECT
public:
    TowerAlbumPicker(const Library& library, std::function<void(const Album&)> onPick, QWidget* parent = nullptr);

    // Sets the search text (as typing does) and lists the matches.
    void search(const QString& query);
    void clear();
    const TowerAlbumList& list() const { return *model_; }
    QLineEdit* field() const { return field_; }
    QListView* view() const { return view_; }
    // Picks the album in `row` (as a click does).
    void pick(int row);

private:
    const Library& library_;
    std::function<void(const Album&)> onPick_;
    QLineEdit* field_ = nullptr;
    QListView* view_ = nullptr;
    TowerAlbumList* model_ = nullptr;
};

}  // namespace quavel
