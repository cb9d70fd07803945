/*
 * Works out the home page's values from a snapshot that does not change meanwhile. make runs the
 * steps one after another and looks at the cancel flag between them. breakdownOf joins the
 * listened seconds per path with the tracks and albums they belong to. The covers come last, since
 * they need the artist names from both the recent list and the breakdown.
 */
#include "Library/HomeDigest.h"

#include <cmath>

#include "Library/ArtistTracks.h"

namespace quavel {

namespace {

double secondsOf(const std::vector<Track>& tracks) {
    double seconds = 0;
    for (const Track& t : tracks)
        if (std::isfinite(t.duration) && t.duration > 0) seconds += t.duration;
    return seconds;
}

}  // namespace

// Rounds to the nearest hour: 5400 s is 1.5 hours and gives 2.
int64_t HomeDigest::hoursOf(const std::vector<Track>& tracks) {
    // Held below any real library's size so the rounding stays an integer.
    return std::llround(std::min(secondsOf(tracks) / 3600, 1.0e15));
}

HomeDigest::MusicTime HomeDigest::musicTimeOf(const std::vector<Track>& tracks) {
    const double seconds = secondsOf(tracks);
    // The rounded minutes choose the unit: 3569 s gives 59 minutes, while 3570 s rounds to 60 and
    // so becomes 1 hour.
    const int64_t minutes = std::llround(std::min(seconds / 60, 1.0e15));
    if (minutes < 60) return {minutes, true};
    return {std::llround(std::min(seconds / 3600, 1.0e15)), false};
}

std::unordered_map<std::string, std::optional<Track>> HomeDigest::coversOf(const std::vector<std::string>& names,
                                                                          const std::vector<Album>& albums) {
    return ArtistTracks::pictures(names, albums);
}

ListeningBreakdown HomeDigest::breakdownOf(const HomeSnapshot& s, const PlayStats::Store& stats) {
    const std::vector<Track>& tracks = *s.tracks;
    const std::vector<Album>& albums = *s.albums;
    ListeningBreakdown::TrackByPath byPath;
    const auto seconds = ListeningBreakdown::seconds(s.period, tracks, stats, s.log, s.now, s.zone);
    byPath.reserve(seconds.size());
    std::unordered_map<const Track*, ListeningBreakdown::Known*> byAddress;
    for (const Track& t : tracks)
        if (seconds.contains(t.path)) {
            auto [it, added] = byPath.try_emplace(t.path, ListeningBreakdown::Known{&t, nullptr});
            // When several tracks share a path, only the first is known; the later ones get no
            // address entry and so cannot set its album.
            if (added) byAddress.emplace(&t, &it->second);
        }
    // The albums' tracks are the library's own, so each known track finds its album by address.
    for (const Album& album : albums)
        for (const Track& t : album.tracks())
            if (const auto it = byAddress.find(&t); it != byAddress.end()) it->second->album = &album;
    return ListeningBreakdown::of(seconds, byPath, albums);
}

std::optional<HomeDigest> HomeDigest::make(const HomeSnapshot& s, const PlayStats::Store& stats,
                                           const std::atomic<bool>* cancel) {
    // Read between steps only, so a cancel takes effect after the current step, and one set after
    // the last check no longer stops the digest.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const std::vector<Track>& tracks = *s.tracks;
    const std::vector<Album>& albums = *s.albums;
    HomeDigest d;
    d.artists = s.artistCount;
    d.albums = int64_t(albums.size());
    d.tracks = int64_t(tracks.size());
    d.music = musicTimeOf(tracks);
    d.played = RecentActivity::played(albums, stats.lastPlayed);
    d.added = RecentActivity::added(albums);
    if (cancelled()) return std::nullopt;
    d.weeks = ListeningWeeks{};
    // The day boundaries are worked out once, from the snapshot's time and zone, and serve every
    // event of the log.
    const auto days = ListeningWeeks::dayStarts(s.now, s.zone);
    s.log.forEach([&](const ListenEvent& e) { d.weeks.add(e, days); });
    d.recentArtists = RecentActivity::artists(tracks, stats.lastPlayed);
    if (cancelled()) return std::nullopt;
    d.period = s.period;
    d.breakdown = breakdownOf(s, stats);
    if (cancelled()) return std::nullopt;
    d.genres = Genres::largest(albums);
    // An artist may be in both lists; the result is keyed by name and holds each one once.
    std::vector<std::string> named = d.recentArtists;
    for (const auto& a : d.breakdown.artists) named.push_back(a.name);
    d.artistCovers = coversOf(named, albums);
    return d;
}

}  // namespace quavel
