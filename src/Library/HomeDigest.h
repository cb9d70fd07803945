#pragma once
// Everything the home page shows, worked out in one go from one snapshot of
// the library, the play statistics and the listening log: the counters, the
// recent albums, the listening weeks, the breakdown of one period, the recent
// artists and the largest genres. Made off the main thread. Any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QTimeZone>

#include "Library/Genres.h"
#include "Library/ListenHistory.h"
#include "Library/ListeningBreakdown.h"
#include "Library/ListeningWeeks.h"
#include "Library/RecentActivity.h"
#include "Stores/PlayStats.h"

namespace quavel {

struct HomeSnapshot {
    TrackList tracks = std::make_shared<const std::vector<Track>>();
    std::shared_ptr<const std::vector<Album>> albums = std::make_shared<const std::vector<Album>>();
    int64_t artistCount = 0;
    ListenHistory log;
    double now = 0;
    QTimeZone zone = QTimeZone::systemTimeZone();
    ListeningBreakdown::Period period = ListeningBreakdown::Period::week;
};

struct HomeDigest {
    int64_t artists = 0, albums = 0, tracks = 0;
    // The length of the library's music: whole minutes below an hour, else
    // whole hours, each rounded half away from zero; durations that are not
    // finite positive numbers add nothing.
    struct MusicTime {
        int64_t value = 0;
        bool inMinutes = true;
        bool operator==(const MusicTime&) const = default;
    };
    MusicTime music;
    std::vector<RecentActivity::Dated> played, added;
    ListeningWeeks weeks;
    ListeningBreakdown::Period period = ListeningBreakdown::Period::week;
    ListeningBreakdown breakdown;
    std::vector<std::string> recentArtists;
    // The fallback cover of each artist named above (recent and top): the
    // first track of the first album credited to exactly that name.
    std::unordered_map<std::string, std::optional<Track>> artistCovers;
    std::vector<Genres::Shelf> genres;

    static int64_t hoursOf(const std::vector<Track>& tracks);
    static MusicTime musicTimeOf(const std::vector<Track>& tracks);
    // The fallback cover of each name: its ArtistTracks::picture.
    static std::unordered_map<std::string, std::optional<Track>> coversOf(const std::vector<std::string>& names,
                                                                          const std::vector<Album>& albums);
    // The breakdown of the snapshot's period.
    static ListeningBreakdown breakdownOf(const HomeSnapshot& snapshot, const PlayStats::Store& stats);
    // Nothing when `cancel` was set before it was done.
    static std::optional<HomeDigest> make(const HomeSnapshot& snapshot, const PlayStats::Store& stats,
                                          const std::atomic<bool>* cancel = nullptr);
};

}  // namespace quavel
