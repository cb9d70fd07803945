/*
 * Builds albums over a shared track list and works out the values that need a walk through the
 * tracks. One constructor wraps its own list and leaves the indices null, the other pairs a list
 * with indices; the walks go through the common view and so serve both.
 */
#include "Records/Album.h"

#include <algorithm>
#include <stdexcept>

namespace quavel {

Album::Album(std::string id, std::string title, std::string artist, int64_t year, std::vector<Track> tracks)
    : id_(std::move(id)), title_(std::move(title)), artist_(std::move(artist)), year_(year) {
    tracks_.list_ = std::make_shared<const std::vector<Track>>(std::move(tracks));
}

Album::Album(std::string id, std::string title, std::string artist, int64_t year, TrackList list,
             std::vector<uint32_t> indices)
    : id_(std::move(id)), title_(std::move(title)), artist_(std::move(artist)), year_(year) {
    // Checked once here because the view indexes without checks. A null list counts as empty, so
    // with it any index throws.
    const size_t count = list ? list->size() : 0;
    if (std::any_of(indices.begin(), indices.end(), [count](uint32_t i) { return i >= count; }))
        throw std::out_of_range("Album: track index outside the shared list");
    tracks_.list_ = list ? std::move(list) : std::make_shared<const std::vector<Track>>();
    tracks_.indices_ = std::make_shared<const std::vector<uint32_t>>(std::move(indices));
}

std::optional<Track> Album::best() const {
    const Track* best = nullptr;
    int64_t bestScore = 0;
    for (const Track& t : tracks_) {
        const int64_t score = t.qualityScore();
        // The first track is taken whatever its score, so an album with only negative scores still
        // has a best.
        if (!best || score > bestScore) {
            best = &t;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

double Album::addedAt() const {
    double latest = 0;
    bool any = false;
    for (const Track& t : tracks_) {
        if (!any || t.addedAt > latest) latest = t.addedAt;
        any = true;
    }
    return latest;
}

}  // namespace quavel
