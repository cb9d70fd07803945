#pragma once
// The album page's shelves: "Más de …" with the artist's other albums and
// "Te puede gustar" with albums of other artists in the same main genre,
// each a sideways row of album tiles, shown only when not empty. Both look
// through the whole library and lie far below what a page shows first: they
// are filled after the page's first paint (fillSoon), or at once by fill().
// Main thread.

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
    // Fills the shelves now, once.
    void fill();
    // Fills them once the event loop runs again.
    void fillSoon();
    bool filled() const { return filled_; }
    // The shelves' titles and their albums' titles (empty until filled).
    QStringList shelfTitles() const { return titles_; }
    std::vector<std::vector<std::string>> shelfAlbums() const { return albums_; }

private:
    void shelf(const QString& eyebrow, const QString& title, const std::vector<Album>& albums);

    PageContext context_;
    Album album_;
    CoverCache& covers_;
    bool filled_ = false;
    bool queued_ = false;
    QStringList titles_;
    std::vector<std::vector<std::string>> albums_;
};

}  // namespace quavel
