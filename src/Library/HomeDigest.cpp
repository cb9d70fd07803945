#include "Library/HomeDigest.h"

#include <cmath>

namespace quavel {

int64_t HomeDigest::hoursOf(const std::vector<Track>& tracks) {
    double seconds = 0;
    for (const Track& t : tracks)
        if (std::isfinite(t.duration) && t.duration > 0) seconds += t.duration;
    // Held below any real library's size so the rounding stays an integer.
    return std::llround(std::min(seconds / 3600, 1.0e15));
}

std::optional<HomeDigest> HomeDigest::make(const HomeSnapshot& s, const PlayStats::Store& stats,
                                           const std::atomic<bool>* cancel) {
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const std::vector<Track>& tracks = *s.tracks;
    const std::vector<Album>& albums = *s.albums;
    HomeDigest d;
    d.artists = s.artistCount;
    d.albums = int64_t(albums.size());
    d.tracks = int64_t(tracks.size());
    d.hours = hoursOf(tracks);
    d.played = RecentActivity::played(albums, stats.lastPlayed);
    d.added = RecentActivity::added(albums);
    if (cancelled()) return std::nullopt;
    d.weeks = ListeningWeeks{};
    const auto days = ListeningWeeks::dayStarts(s.now, s.zone);
    s.log.forEach([&](const ListenEvent& e) { d.weeks.add(e, days); });
    d.recentArtists = RecentActivity::artists(tracks, stats.lastPlayed);
    if (cancelled()) return std::nullopt;
    d.period = s.period;
    ListeningBreakdown::TrackByPath byPath;
    const auto seconds = ListeningBreakdown::seconds(s.period, tracks, stats, s.log, s.now, s.zone);
    byPath.reserve(seconds.size());
    for (const Track& t : tracks)
        if (seconds.contains(t.path)) byPath.try_emplace(t.path, &t);
    d.breakdown = ListeningBreakdown::of(seconds, byPath, albums);
    if (cancelled()) return std::nullopt;
    d.genres = Genres::largest(albums);
    return d;
}

}  // namespace quavel
