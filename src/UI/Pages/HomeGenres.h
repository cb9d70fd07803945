#pragma once
// The home page's "Géneros para ti": the nine genres with the most albums as
// tiles of up to three desaturated, tinted covers with the genre's name and
// album count; a tile opens the genre's albums. Rebuilt only when the genres
// change. Main thread.

#include <QWidget>

#include <vector>

#include "Library/Genres.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class AdaptiveGridLayout;

class HomeGenres : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinTile = 320;
    static constexpr int kTileHeight = 210;
    static constexpr int kGap = 18;

    explicit HomeGenres(const PageContext& context, QWidget* parent = nullptr);

    void setShelves(const std::vector<Genres::Shelf>& shelves);
    const std::vector<Genres::Shelf>& shelves() const { return shelves_; }
    // "1 DISCO", "12 DISCOS".
    static QString countText(size_t albums);
    std::vector<QWidget*> tiles() const { return tiles_; }

private:
    PageContext context_;
    std::vector<Genres::Shelf> shelves_;
    std::vector<QWidget*> tiles_;
    // As many columns as its room holds tiles of kMinTile.
    AdaptiveGridLayout* grid_;
    bool built_ = false;
};

}  // namespace quavel
