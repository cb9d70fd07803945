#pragma once
// Covers for item views that paint many albums (grids, lists): each cover
// pre-scaled to the edge it is drawn at, kept in a cache capped in bytes, and
// loaded off the main thread through the cover store when a painted item
// asks for one it does not have. Nothing is kept per item: an item that has
// scrolled away holds no image. Main thread.

#include <QImage>
#include <QObject>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Library/ImageMemoryCache.h"
#include "Records/Track.h"

namespace quavel {

class ArtworkStore;

class CoverCache : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kBytes = 48u << 20;
    static constexpr size_t kCount = 2000;

    // store: the cover store to load from; the shared one when null.
    explicit CoverCache(int requestSize, ArtworkStore* store = nullptr, QObject* parent = nullptr);

    // The cover of the track's album at `edge` device pixels, when loaded;
    // otherwise nothing, and a load starts (once per album) that ends in coverReady.
    std::optional<QImage> cover(const Track& track, int edge);

    size_t bytes() const { return scaled_.bytes(); }
    size_t loadsStarted() const { return loads_; }

signals:
    // The album's cover arrived (or is known to be missing).
    void coverReady(const std::string& albumKey);

private:
    ArtworkStore& store_;
    int requestSize_;
    std::string scaledKey(const std::string& album, int edge) const;

    ImageMemoryCache scaled_{kCount, kBytes};
    // Covers just loaded, until their first paint scales them (the store's
    // own memory may have let them go by then).
    ImageMemoryCache fresh_{64, 64u << 20};
    // Bumped when an album's cover changes, so older scaled copies are never found again.
    std::map<std::string, int> generation_;
    std::set<std::string> pending_;
    std::set<std::string> missing_;
    size_t loads_ = 0;
};

}  // namespace quavel
