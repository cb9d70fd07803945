/*
 * Turns plays and logged listening into ranked totals in two steps. seconds() gives the time for
 * each path, taking the log from the moment start() computes or, for all time, play counts first
 * and the log for the rest. of() then looks those paths up in the library and sums them by genre,
 * artist and album key, and ranked() sorts the sums. Nothing is kept between calls: the caller
 * carries the map from one step to the next.
 */
#include "Library/ListeningBreakdown.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <QDateTime>

#include "Library/Genres.h"
#include "Records/AlbumKey.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

// Listening that is not a finite positive time adds nothing.
double usable(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

// The map yields its pairs in no defined order, so equal totals fall back to the name to give a
// repeatable list. Names are unique as map keys, which leaves no ties.
std::vector<ListeningBreakdown::Entry> ranked(const std::unordered_map<std::string, double>& totals) {
    std::vector<ListeningBreakdown::Entry> out;
    out.reserve(totals.size());
    for (const auto& [name, s] : totals) out.push_back({name, s});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.name < b.name;
    });
    return out;
}

}  // namespace

const char* ListeningBreakdown::name(Period period) {
    switch (period) {
        case Period::week: return "Última semana";
        case Period::month: return "Último mes";
        case Period::year: return "Último año";
        case Period::all: return "Siempre";
    }
    return "Siempre";
}

// addMonths and addYears clamp to the last day of a shorter month: one month before 31 March is 28
// or 29 February. Stepping on the zone's calendar keeps the local clock time, so a week across a
// daylight saving change is not exactly 168 hours.
std::optional<double> ListeningBreakdown::start(Period period, double now, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)), zone);
    QDateTime from;
    switch (period) {
        case Period::week: from = at.addDays(-7); break;
        case Period::month: from = at.addMonths(-1); break;
        case Period::year: from = at.addYears(-1); break;
        case Period::all: return std::nullopt;
    }
    if (!from.isValid()) return std::nullopt;
    return double(from.toMSecsSinceEpoch()) / 1000.0;
}

std::unordered_map<std::string, double> ListeningBreakdown::seconds(Period period, const std::vector<Track>& tracks,
                                                                    const PlayStats::Store& stats,
                                                                    const ListenHistory& log, double now,
                                                                    const QTimeZone& zone) {
    std::unordered_map<std::string, double> out;
    if (const auto from = start(period, now, zone)) {
        log.forEach([&](const ListenEvent& e) {
            if (e.start >= *from) out[e.path] += usable(e.seconds);
        });
        return out;
    }
    if (!stats.plays.empty())
        for (const Track& t : tracks) {
            // A track of 200 s with 3 plays counts 600 s, whatever the log holds for it. Assigning
            // instead of adding keeps a path listed twice in tracks from counting double.
            const auto count = stats.plays.find(t.path);
            if (count != stats.plays.end() && count->second >= 1)
                out[t.path] = usable(t.duration) * double(count->second);
        }
    std::unordered_map<std::string, double> logged;
    log.forEach([&](const ListenEvent& e) {
        if (!out.contains(e.path)) logged[e.path] += usable(e.seconds);
    });
    // logged took no path that out already holds, so merge moves all its entries and leaves none
    // behind.
    out.merge(logged);
    return out;
}

ListeningBreakdown ListeningBreakdown::of(const std::unordered_map<std::string, double>& seconds,
                                          const TrackByPath& tracks, const std::vector<Album>& albums) {
    std::unordered_map<std::string, double> genres, artists, albumTotals;
    const std::string noGenre = Loc::translate("Sin género");
    for (const auto& [path, s] : seconds) {
        const auto found = tracks.find(path);
        if (found == tracks.end()) continue;
        // An entry must carry a non-null track; its album may be null, and the key is then made
        // from the track.
        const Track& t = *found->second.track;
        genres[t.genre.empty() ? noGenre : Genres::mainGenre(t.genre)] += s;
        artists[t.effectiveAlbumArtist()] += s;
        // The album's id is the track's album key, made once when the library grouped it.
        albumTotals[found->second.album ? found->second.album->id() : albumKey(t)] += s;
    }
    ListeningBreakdown out;
    out.genres = ranked(genres);
    out.artists = ranked(artists);
    if (out.artists.size() > kTop) out.artists.resize(kTop);
    auto top = ranked(albumTotals);
    if (top.size() > kTop) top.resize(kTop);
    for (const Entry& e : top) {
        const auto album = std::find_if(albums.begin(), albums.end(), [&](const Album& a) { return a.id() == e.name; });
        if (album != albums.end()) out.albums.push_back({*album, e.seconds});
    }
    return out;
}

}  // namespace quavel
