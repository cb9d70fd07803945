/*
 * Serves square, pre-scaled covers to painting code and loads the ones it lacks. cover() tries the
 * scaled copies, then a full image just loaded or still in the store's memory, and only then
 * starts a load. The end of a load emits coverReady, on which the caller is expected to paint and
 * ask again.
 */
#include "UI/Pages/CoverCache.h"

#include "Library/ArtworkStore.h"
#include "Records/AlbumKey.h"

namespace quavel {

CoverCache::CoverCache(int requestSize, ArtworkStore* store, QObject* parent)
    : QObject(parent), store_(store ? *store : ArtworkStore::shared()), requestSize_(requestSize) {
    connect(&store_, &ArtworkStore::artworkChanged, this, [this](const std::string& albumKey) {
        missing_.erase(albumKey);
        fresh_.remove(albumKey);
        // A new number changes every scaled key of the album, whatever the edge.
        ++generation_[albumKey];
        emit coverReady(albumKey);
    });
}

std::optional<QImage> CoverCache::cover(const Track& track, int edge) {
    const std::string album = albumKey(track);
    const std::string key = scaledKey(album, edge);
    if (auto hit = scaled_.get(key)) return hit;
    // A failed load also emits coverReady, so without this check the repaint it causes would start
    // the load again, without end.
    if (missing_.count(album)) return std::nullopt;
    auto full = fresh_.get(album);
    if (!full) full = store_.memoryImage(ArtworkStore::cacheKey(album, requestSize_));
    if (full && !full->isNull()) {
        // Cropped to a square, like the cover views.
        QImage scaled = full->scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // For an edge of 300, a 600x400 cover becomes 450x300 and loses 75 px on each side.
        scaled = scaled.copy((scaled.width() - edge) / 2, (scaled.height() - edge) / 2, edge, edge);
        scaled_.put(key, scaled);
        return scaled;
    }
    // insert() reports false while the album is already loading, so several tiles or sizes share
    // one load.
    if (pending_.insert(album).second) {
        ++loads_;
        store_.imageAsync(track, requestSize_, this, [this, album](std::optional<QImage> image) {
            pending_.erase(album);
            if (!image || image->isNull())
                missing_.insert(album);
            else
                fresh_.put(album, *image);
            emit coverReady(album);
        });
    }
    return std::nullopt;
}

std::string CoverCache::scaledKey(const std::string& album, int edge) const {
    const auto it = generation_.find(album);
    return album + "#" + std::to_string(it == generation_.end() ? 0 : it->second) + "@" + std::to_string(edge);
}

}  // namespace quavel
