/*
 * Keeps a queue going with library tracks that resemble what is already in it. start() plays a few
 * seeds followed by a first batch, and check() appends another batch once the last entry is
 * playing. Both hand their seeds and the paths to leave out to pick(), which profiles the seeds,
 * scores the library against that profile and draws at random from the best. added_ collects the
 * chosen paths until the next start(), and lastExtendedFor_ holds the queue length last handled,
 * so repeated ticks do not repeat the work.
 */
#include "Player/Radio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "Player/LibrarySource.h"
#include "Player/RadioHost.h"
#include "Records/AlbumKey.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "Player/PlayerKeys.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

std::string artistKey(const Track& t) { return Text::lower(t.effectiveAlbumArtist()); }

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct Candidate {
    // Points into the track list pick() holds while it runs, so a candidate must not outlive that
    // call.
    const Track* track;
    double score;
    std::string album;
    std::string artist;
};

}  // namespace

Radio& Radio::shared() {
    static Radio* radio = new Radio(Settings::shared(), PlayStats::shared(), Clock::system(), Random::system());
    return *radio;
}

Radio::Radio(Settings& settings, PlayStats& stats, const Clock& clock, Random& random, QObject* parent)
    : QObject(parent), settings_(settings), stats_(stats), clock_(clock), random_(random) {
    enabled_ = PlayerKeys::radioEnabled.read(settings_);
}

void Radio::setEnabled(bool on) {
    enabled_ = on;
    emit enabledChanged(on);
    PlayerKeys::radioEnabled.write(settings_, on);
}

std::set<std::string> Radio::genres(std::string_view tag) {
    std::set<std::string> out;
    const std::string lowered = Text::lower(tag);
    size_t start = 0;
    // The bound is inclusive, so a tag that ends in a separator yields one last empty piece, which
    // is dropped: "Rock; Jazz/" gives "jazz" and "rock".
    while (start <= lowered.size()) {
        size_t end = lowered.find_first_of(";/,|", start);
        if (end == std::string::npos) end = lowered.size();
        size_t a = start, b = end;
        while (a < b && isSpace(lowered[a])) ++a;
        while (b > a && isSpace(lowered[b - 1])) --b;
        if (b > a) out.insert(lowered.substr(a, b - a));
        start = end + 1;
    }
    return out;
}

void Radio::start(const std::vector<Track>& from, RadioHost& player) {
    if (from.empty()) return;
    setEnabled(true);
    const size_t seedCount = from.size() == 1 ? 1 : std::min<size_t>(3, from.size());
    std::vector<Track> seeds(from.begin(), from.begin() + long(seedCount));
    std::unordered_set<std::string> exclude;
    for (const Track& t : seeds) exclude.insert(t.path);
    std::vector<Track> picks = pick(kStartPicks, seeds, exclude);
    added_.clear();
    for (const Track& t : picks) added_.insert(t.path);
    emit addedChanged();
    // A new queue may be as long as the one last extended; without this reset check() would take
    // it as already handled.
    lastExtendedFor_ = -1;
    std::vector<Track> queue = std::move(seeds);
    queue.insert(queue.end(), picks.begin(), picks.end());
    player.play(queue, 0);
}

void Radio::check(RadioHost& player) {
    if (!enabled_) return;
    if (player.repeatMode() != RepeatMode::off) return;
    const std::vector<Track>& queue = player.queue();
    if (queue.empty()) return;
    const CoreStatus& status = player.liveStatus();
    if (!status.index) return;
    if (!status.playing) return;
    const long long length = static_cast<long long>(queue.size());
    if (*status.index < length - 1) return;
    if (lastExtendedFor_ == length) return;

    // Marked before picking, so a pick that finds nothing is not repeated on every tick at this
    // length. With 11 entries the radio extends at index 10; six more make 17, and the next
    // extension waits for index 16.
    lastExtendedFor_ = length;
    const size_t first = queue.size() > kSeedWindow ? queue.size() - kSeedWindow : 0;
    std::vector<Track> seeds(queue.begin() + long(first), queue.end());
    std::unordered_set<std::string> exclude;
    // The whole queue is left out, not just the seeds, so nothing already in it is added again.
    for (const Track& t : queue) exclude.insert(t.path);
    std::vector<Track> picks = pick(kExtendPicks, seeds, exclude);
    if (picks.empty()) return;
    for (const Track& t : picks) added_.insert(t.path);
    emit addedChanged();
    player.appendFromRadio(picks);
}

std::vector<Track> Radio::pick(size_t count, const std::vector<Track>& seeds,
                               const std::unordered_set<std::string>& exclude) {
    if (!library_ || seeds.empty() || count == 0) return {};
    const double now = clock_.now();

    // Profile of the seeds.
    std::unordered_map<std::string, int> seedArtists;
    std::unordered_set<std::string> seedAlbums;
    std::unordered_map<std::string, int> seedGenres;
    long long yearSum = 0, yearCount = 0;
    for (const Track& s : seeds) {
        ++seedArtists[artistKey(s)];
        seedAlbums.insert(albumKey(s));
        for (const std::string& g : genres(s.genre)) ++seedGenres[g];
        if (s.year > 0) {
            yearSum += s.year;
            ++yearCount;
        }
    }
    // Integer mean over the seeds that have a year; 0 means none has one and turns the era score
    // off.
    const long long meanYear = yearCount ? yearSum / yearCount : 0;

    // Sums, per album artist, how often the seeds carry the genres of that artist's albums, with
    // the first track's tag standing for the album. If the seeds have rock twice and jazz once, an
    // album tagged "Rock; Jazz" adds 3.
    std::unordered_map<std::string, double> affinity;
    std::unordered_map<std::string, double> albumGenreSums;  // by genre tag
    std::unordered_map<std::string, std::string> albumArtistKeys;
    for (const Album& album : library_->albums()) {
        if (album.tracks().empty()) continue;
        const std::string& tag = album.tracks().front().genre;
        auto [sumIt, fresh] = albumGenreSums.try_emplace(tag, 0.0);
        if (fresh)
            for (const std::string& g : genres(tag))
                if (auto it = seedGenres.find(g); it != seedGenres.end()) sumIt->second += it->second;
        if (sumIt->second < 1) continue;
        auto [keyIt, newKey] = albumArtistKeys.try_emplace(album.artist());
        if (newKey) keyIt->second = Text::lower(album.artist());
        affinity[keyIt->second] += sumIt->second;
    }
    // The largest affinity scales the others to at most 3 points: with a ceiling of 6, an artist
    // at 3 gets 1.5.
    double ceiling = 1;
    for (const auto& [artist, value] : affinity) ceiling = std::max(ceiling, value);

    // Candidates and their scores. Lower-casing is most of a pick's cost, and
    // a library repeats its artist, album and genre texts many times, so each
    // distinct text is worked out once per pick.
    std::unordered_map<std::string, std::string> artistKeys, albumKeys;
    std::unordered_map<std::string, int> genreSums;
    std::vector<Candidate> pool;
    const TrackList tracks = library_->tracks();
    if (!tracks) return {};
    for (const Track& t : *tracks) {
        if (exclude.count(t.path)) continue;
        if (t.duration < kMinimumDuration) continue;
        const std::string artistRaw = t.effectiveAlbumArtist();
        auto [albumIt, newAlbum] = albumKeys.try_emplace(artistRaw + "\x1F" + t.displayAlbum());
        if (newAlbum) albumIt->second = albumKey(t);
        const std::string& album = albumIt->second;
        if (seedAlbums.count(album)) continue;
        if (auto last = stats_.lastPlayed(t.path); last && now - *last < kRecentPlaySeconds) continue;

        auto [artistIt, newArtist] = artistKeys.try_emplace(artistRaw);
        if (newArtist) artistIt->second = Text::lower(artistRaw);
        const std::string& artist = artistIt->second;
        double score = 0;
        // Gives 2.5 points for one seed by this artist and 3.5 for three or more; further seeds by
        // the same artist add nothing.
        if (auto it = seedArtists.find(artist); it != seedArtists.end())
            score += 2 + 0.5 * std::min(it->second, 3);
        if (auto it = affinity.find(artist); it != affinity.end()) score += 3 * it->second / ceiling;
        // Each shared genre counts at most 3 times: with rock in five seeds and jazz in one, a
        // track tagged with both gets 3 + 1 = 4, worth 4.8 points.
        auto [genreIt, newGenre] = genreSums.try_emplace(t.genre, 0);
        if (newGenre)
            for (const std::string& g : genres(t.genre))
                if (auto it = seedGenres.find(g); it != seedGenres.end()) genreIt->second += std::min(it->second, 3);
        score += 1.2 * genreIt->second;
        if (meanYear > 0 && t.year >= 1) {
            const long long d = std::llabs(t.year - meanYear);
            score += d < 4 ? 1.5 : d < 9 ? 1.0 : d < 16 ? 0.4 : 0.0;
        }
        if (stats_.isFavorite(t.path)) score += 1.5;
        // The logarithm flattens heavy play: 9 plays add about 0.92 points, 99 plays about 1.84.
        score += 0.4 * std::log(double(stats_.playCount(t.path)) + 1);
        if (score > kMinimumScore) pool.push_back({&t, score, album, artist});
    }
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (pool.size() > kPoolSize) pool.resize(kPoolSize);

    // Weighted draw, score squared, one per album and two per artist.
    std::vector<Track> chosen;
    std::unordered_set<std::string> chosenAlbums;
    std::unordered_map<std::string, int> chosenArtists;
    while (chosen.size() < count && !pool.empty()) {
        double total = 0;
        for (const Candidate& c : pool) total += c.score * c.score;
        // Picks a point on a line where each candidate takes up its squared score: scores 3 and 1
        // take 9 and 1, so the first is drawn nine times in ten. If rounding leaves r above zero
        // after the walk, drawn stays 0, the best candidate left.
        double r = random_.unit() * std::max(total, 0.0001);
        size_t drawn = 0;
        for (size_t i = 0; i < pool.size(); ++i) {
            r -= pool[i].score * pool[i].score;
            if (r <= 0) {
                drawn = i;
                break;
            }
        }
        Candidate c = std::move(pool[drawn]);
        pool.erase(pool.begin() + long(drawn));
        // The candidate has already left the pool, so a rejected one is not drawn again and the
        // loop ends even when fewer than count tracks qualify.
        if (chosenAlbums.count(c.album) || chosenArtists[c.artist] >= 2) continue;
        chosenAlbums.insert(c.album);
        ++chosenArtists[c.artist];
        chosen.push_back(*c.track);
    }
    return chosen;
}

}  // namespace quavel
