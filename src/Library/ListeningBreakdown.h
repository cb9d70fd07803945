#pragma once
// How much was listened to each genre, artist and album in a period: the last
// week, month or year from the listening log, or all time, where a track with
// a play count counts its duration times its plays and any other path the sum
// of its logged listening. Paths the library does not know count nowhere.
// Equal totals are ordered by name. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QTimeZone>

#include "Library/ListenHistory.h"
#include "Records/Album.h"
#include "Stores/PlayStats.h"

namespace quavel {

struct ListeningBreakdown {
    enum class Period { week, month, year, all };
    static constexpr Period kPeriods[] = {Period::week, Period::month, Period::year, Period::all};
    static constexpr size_t kTop = 4;

    struct Entry {
        std::string name;
        double seconds = 0;
        bool operator==(const Entry&) const = default;
    };
    struct AlbumEntry {
        Album album;
        double seconds = 0;
    };

    std::vector<Entry> genres;   // every genre, largest first
    std::vector<Entry> artists;  // the first 4
    std::vector<AlbumEntry> albums;  // the first 4 album keys the library has

    // Whether anything of the library was listened to in the period.
    bool any() const { return !genres.empty(); }

    // The Spanish name of the period, the key of its translation.
    static const char* name(Period period);
    // The period's first moment (seconds since 1970): now minus 7 days, one
    // month or one year on the zone's calendar; nothing for all time.
    static std::optional<double> start(Period period, double now, const QTimeZone& zone);

    // Seconds listened per path in the period.
    static std::unordered_map<std::string, double> seconds(Period period, const std::vector<Track>& tracks,
                                                           const PlayStats::Store& stats, const ListenHistory& log,
                                                           double now, const QTimeZone& zone);

    // A known path's track and, when the caller knows it, the album holding it.
    struct Known {
        const Track* track = nullptr;
        const Album* album = nullptr;
    };
    using TrackByPath = std::unordered_map<std::string_view, Known>;
    static ListeningBreakdown of(const std::unordered_map<std::string, double>& seconds, const TrackByPath& tracks,
                                 const std::vector<Album>& albums);
};

}  // namespace quavel
