/*
 * Fills two rows of album tiles late and only once. The widget starts empty and hidden; fill()
 * asks AlbumShelfPicks for the albums, shelf() builds a row for each non-empty answer, and the
 * widget shows itself if at least one was built. fillSoon() merely postpones the same fill() to
 * the event loop.
 */
#include "UI/Pages/AlbumShelves.h"

#include <QTimer>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Pages/AlbumShelfPicks.h"
#include "UI/Pages/AlbumTile.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/SideRow.h"

namespace quavel {

AlbumShelves::AlbumShelves(const PageContext& context, const Album& album, CoverCache& covers, QWidget* parent)
    : QWidget(parent), context_(context), album_(album), covers_(covers) {
    setObjectName(QStringLiteral("moreSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(44);
    setVisible(false);
}

void AlbumShelves::fill() {
    // A direct fill() may come while one is queued; the later call then ends here instead of
    // adding the shelves twice.
    if (filled_) return;
    filled_ = true;
    const auto& all = context_.library->albums();
    shelf(PageLook::loc("Discografía"), PageLook::loc("Más de %@", {album_.artist()}),
          AlbumShelfPicks::discography(album_, all));
    const std::string genre = AlbumShelfPicks::mainGenre(album_);
    if (!genre.empty())
        shelf(PageLook::loc("Mismo género · %@", {genre}), PageLook::loc("Te puede gustar"),
              AlbumShelfPicks::sameGenre(album_, all));
    // shelf() records a title only for a shelf it builds, so no titles means nothing to show.
    setVisible(!titles_.isEmpty());
}

void AlbumShelves::fillSoon() {
    if (filled_ || queued_) return;
    queued_ = true;
    // With `this` as the context object, Qt drops the call if the widget is destroyed first.
    QTimer::singleShot(0, this, &AlbumShelves::fill);
}

void AlbumShelves::shelf(const QString& eyebrow, const QString& title, const std::vector<Album>& albums) {
    // Returns before anything is recorded, so titles_ and albums_ keep matching positions.
    if (albums.empty()) return;
    titles_ << title;
    std::vector<std::string> names;
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new SectionTitle(eyebrow, title, box));
    SideRow* row = HomeParts::row(box);
    row->setObjectName(QStringLiteral("shelf"));
    std::vector<QWidget*> tiles;
    for (const Album& a : albums) {
        names.push_back(a.title());
        tiles.push_back(new AlbumTile(context_, a, kTileWidth, covers_));
    }
    HomeParts::fillRow(*row, tiles, 24);
    row->setContentsMargins(0, 6, 0, 6);
    // Measured after the tiles are in, since the height comes from them; the 12 makes up for the
    // margins of 6 above and below.
    row->setFixedHeight(row->widget()->sizeHint().height() + 12);
    column->addWidget(row);
    albums_.push_back(std::move(names));
    static_cast<QVBoxLayout*>(layout())->addWidget(box);
}

}  // namespace quavel
