#pragma once
// The album page's shelves: "Más de …" with the artist's other albums and
// "Te puede gustar" with albums of other artists in the same main genre,
// each a sideways row of album tiles, shown only when not empty. Main thread.

#include <QWidget>

#include <vector>

#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class CoverCache;

class AlbumShelves : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 196;

    AlbumShelves(const PageContext& context, const Album& album, CoverCache& covers, QWidget* parent = nullptr);
    // The shelves' titles and their albums' titles.
    QStringList shelfTitles() const { return titles_; }
    std::vector<std::vector<std::string>> shelfAlbums() const { return albums_; }

private:
    void shelf(const QString& eyebrow, const QString& title, const std::vector<Album>& albums);

    PageContext context_;
    CoverCache& covers_;
    QStringList titles_;
    std::vector<std::vector<std::string>> albums_;
};

}  // namespace quavel
