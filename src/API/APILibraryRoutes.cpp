// The routes of APIRoutes that read the library: search, the album list, one
// album, the artists and the library's statistics.

#include <algorithm>

#include "API/APIRoutes.h"
#include "Library/ArtistTracks.h"
#include "Stores/PlayStats.h"
#include "Platform/PathText.h"
#include "Platform/Trim.h"
#include "Platform/Random.h"
#include "Platform/Text.h"
#include "Records/Loc.h"

namespace quavel::APIRoutes {
namespace {

// A missing parameter reads as empty text, so callers test for empty alone and cannot tell "not
// sent" from "sent empty". The reference points into the query or at the static string, so it
// holds only as long as the query does.
const std::string& text(const Query& query, const char* name) {
    static const std::string none;
    const auto it = query.find(name);
    return it == query.end() ? none : it->second;
}

// A whole-string decimal integer, else the default; then held to its bounds.
int64_t intParameter(const Query& query, const char* name, int64_t fallback, int64_t low, int64_t high) {
    const auto it = query.find(name);
    // Text that is no integer counts as not sent. With search's bounds (default 15, from 1 to
    // 200), "abc" gives 15, "0" gives 1 and "900" gives 200.
    const int64_t value = it == query.end() ? fallback : readInt(Json(it->second)).value_or(fallback);
    return std::clamp(value, low, high);
}

// Every word occurs in the folded candidate; no words match everything.
bool hasWords(std::string_view folded, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return folded.find(w) != std::string_view::npos; });
}

// All the words must occur in the text of one and the same track; words spread over two tracks of
// the album do not match it.
bool anyTrackMatches(const Album& album, const SearchIndex& index, const std::vector<std::string>& words) {
    return std::any_of(album.tracks().begin(), album.tracks().end(),
                       [&](const Track& t) { return hasWords(index.text(t.id), words); });
}

// The entries of a list from `start`, at most `count`, as JSON; the slice
// saturates, so no offset or limit can reach past the list.
template <class List, class Write>
Json page(const List& list, uint64_t start, uint64_t count, Write write) {
    Json out = Json::array();
    // Holding start to the size first keeps the subtraction below from wrapping, and comparing
    // count with what is left avoids a sum that could overflow. With 120 entries, start 100 and
    // count 50, end is 100 + min(50, 20) = 120.
    start = std::min<uint64_t>(start, list.size());
    const uint64_t end = start + std::min<uint64_t>(count, list.size() - start);
    for (uint64_t i = start; i < end; ++i) out.push_back(write(list[i]));
    return out;
}

}  // namespace

// Compares the text albumID makes of each album's id, one album after another, and hands back a
// copy, so the caller keeps no pointer into the list.
std::optional<Album> findAlbum(const std::vector<Album>& albums, const std::string& id) {
    for (const Album& album : albums)
        if (albumID(album.id()) == id) return album;
    return std::nullopt;
}

Result search(const LibraryLists& library, const Query& query) {
    const std::string q(Trim::spaces(text(query, "q")));
    // A q of nothing but spaces is refused too: trimmed, it would leave no words, and no words
    // match everything.
    if (q.empty()) return {400, {{"error", Loc::translate("Falta q")}}};
    const int64_t limit = intParameter(query, "limit", 15, 1, 200);
    const auto words = SearchIndex::queryWords(q);

    std::vector<const LibraryQueries::ArtistAlbums*> artists;
    // artistTexts runs parallel to artists, as albumTexts does to albums: entry i of one describes
    // entry i of the other.
    for (size_t i = 0; i < library.artists.size(); ++i)
        if (hasWords(library.artistTexts[i], words)) artists.push_back(&library.artists[i]);

    // One pass over the tracks' texts serves the track list and the albums found through their tracks.
    const SearchIndex::Result matches = library.search.search(q);
    std::vector<const Track*> tracks;
    const auto& all = library.search.tracks();
    // The positions index the track list of the search index itself; albumOfTrack is read with the
    // same positions further down.
    const std::vector<uint32_t> positions = matches.positions();
    for (const uint32_t i : positions) tracks.push_back(&all[i]);

    // Albums by title and artist, then (in library order) those found
    // through a track. Album ids are unique in a library's list, so an album
    // of the first pass is simply left out of the second.
    enum : uint8_t { none, byName, byTrack };
    // When the query matches every track, each album starts out marked byTrack and the loop over
    // the positions is not needed.
    std::vector<uint8_t> found(library.albums.size(), matches.all() ? byTrack : none);
    // Several matching tracks of one album only set the same mark again, so the album is still
    // listed once.
    if (!matches.all())
        for (const uint32_t i : positions) found[library.albumOfTrack[i]] = byTrack;
    std::vector<const Album*> albums;
    for (size_t i = 0; i < library.albums.size(); ++i)
        if (hasWords(library.albumTexts[i], words)) {
            albums.push_back(&library.albums[i]);
            // Overwriting a byTrack mark keeps the second pass from adding the album again. With
            // albums A, B and C, a title match on C and track matches in A and C, the list becomes
            // C, A.
            found[i] = byName;
        }
    for (size_t i = 0; i < library.albums.size(); ++i)
        if (found[i] == byTrack) albums.push_back(&library.albums[i]);

    // The bounds above keep limit at 1 or more, so the cast cannot wrap. The limit cuts each of
    // the three lists by itself, while the totals give their full lengths.
    const uint64_t n = uint64_t(limit);
    return {200,
            {{"query", q},
             {"artists", page(artists, 0, n,
                              [](const auto* a) { return Json{{"name", a->name}, {"albums", a->albums.size()}}; })},
             {"albums", page(albums, 0, n, [](const Album* a) { return albumJSON(*a); })},
             {"tracks", page(tracks, 0, n, [](const Track* t) { return track(*t); })},
             {"totals", {{"artists", artists.size()}, {"albums", albums.size()}, {"tracks", tracks.size()}}}}};
}

// Narrows a list of pointers by each filter sent, sorts what is left and writes one page of it.
// The pointers lead into library.albums, which must stay unchanged until the page is written. The
// total counts what passed the filters, before paging.
Result albums(const LibraryLists& library, const Query& query, Random& random) {
    std::vector<const Album*> list;
    for (const Album& album : library.albums) list.push_back(&album);
    // Drops the albums that fail the test and keeps the order of the others. Each call works on
    // what the one before it left, so the filters add up: an album must pass all those sent.
    const auto keep = [&](auto pass) { std::erase_if(list, [&](const Album* a) { return !pass(*a); }); };
    if (const auto& artist = text(query, "artist"); !artist.empty()) {
        const auto words = SearchIndex::queryWords(artist);
        keep([&](const Album& a) { return hasWords(Text::fold(a.artist()), words); });
    }
    // Here q looks only at the tracks' texts, one matching track being enough; search also tries
    // the albums' own texts.
    if (const auto& q = text(query, "q"); !q.empty()) {
        const auto words = SearchIndex::queryWords(q);
        keep([&](const Album& a) { return anyTrackMatches(a, library.search, words); });
    }
    if (const auto& genre = text(query, "genre"); !genre.empty()) {
        // The genre is looked for as one piece, not word by word: "hard rock" is found in "melodic
        // hard rock", but "rock hard" is not.
        const std::string folded = Text::fold(genre);
        keep([&](const Album& a) {
            return std::any_of(a.tracks().begin(), a.tracks().end(), [&](const Track& t) {
                return Text::fold(t.genre).find(folded) != std::string::npos;
            });
        });
    }
    // A missing or unknown sort matches no branch and leaves the albums in library order. The
    // stable sorts keep that order among equals as well.
    const std::string& sort = text(query, "sort");
    if (sort == "recent") {
        // Latest addition first, unlike the year sort, which puts the lowest year first.
        std::stable_sort(list.begin(), list.end(), [](const Album* a, const Album* b) { return a->addedAt() > b->addedAt(); });
    } else if (sort == "year") {
        std::stable_sort(list.begin(), list.end(), [](const Album* a, const Album* b) {
            if (a->year() != b->year()) return a->year() < b->year();
            return Text::nfc(a->artist()) < Text::nfc(b->artist());  // UTF-8 bytes sort as scalar values
        });
    } else if (sort == "random") {
        // Swaps the last open place with a drawn one and moves down; i stops at 2, so a list of
        // none or one is left as it is.
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[random.below(i)]);
    } else if (sort == "title") {
        std::stable_sort(list.begin(), list.end(), [](const Album* a, const Album* b) {
            return Text::localizedCaseInsensitiveCompare(a->title(), b->title()) < 0;
        });
    }
    const int64_t limit = intParameter(query, "limit", 50, 1, 500);
    // The bounds span the whole type, so only max changes the value: -5 becomes 0. Without it the
    // cast to unsigned would turn a negative offset into a huge one and the page would come out
    // empty. An offset past the end gives an empty page with the total still right.
    const int64_t offset = std::max<int64_t>(0, intParameter(query, "offset", 0, INT64_MIN, INT64_MAX));
    return {200,
            {{"total", list.size()},
             {"offset", offset},
             {"albums", page(list, uint64_t(offset), uint64_t(limit), [](const Album* a) { return albumJSON(*a); })}}};
}

// A request without id is a 400; an id that no album has, an empty one included, goes through the
// lookup and ends as a 404.
Result album(const std::vector<Album>& albums, const Query& query) {
    const auto it = query.find("id");
    if (it == query.end()) return {400, {{"error", Loc::translate("Falta id")}}};
    const auto found = findAlbum(albums, it->second);
    if (!found) return {404, {{"error", Loc::translate("Álbum no encontrado")}}};
    // Starts from the same object the album lists show and adds the tracks in the album's own
    // order.
    Json body = albumJSON(*found);
    Json list = Json::array();
    for (const Track& t : found->tracks()) list.push_back(track(t));
    body["track_list"] = std::move(list);
    return {200, std::move(body)};
}

Result artists(const std::vector<LibraryQueries::ArtistAlbums>& all, const Query& query) {
    std::vector<const LibraryQueries::ArtistAlbums*> list;
    const auto& q = text(query, "q");
    const auto words = SearchIndex::queryWords(q);
    // The names are folded here for each request, and an empty q skips the word test, so it lists
    // every artist.
    for (const auto& artist : all)
        if (q.empty() || hasWords(Text::fold(artist.name), words)) list.push_back(&artist);
    const int64_t limit = intParameter(query, "limit", 100, 1, 1000);
    return {200, {{"total", list.size()}, {"artists", page(list, 0, uint64_t(limit), [](const auto* a) {
                      size_t tracks = 0;
                      // Counts with the same walk the play route uses to gather an artist's
                      // tracks, so the number agrees with what playing that artist queues. It runs
                      // inside the page writer, hence only for the artists within the limit.
                      ArtistTracks::each(Text::fold(a->name), a->albums, [&tracks](const Track&) { ++tracks; });
                      return Json{{"name", a->name}, {"albums", a->albums.size()}, {"tracks", tracks}};
                  })}}};
}

Result libraryStats(const LibraryLists& library, const std::vector<RateCount>& rates,
                    const std::vector<std::string>& folders, bool scanning, const PlayStats& stats) {
    const auto& tracks = library.search.tracks();
    double seconds = 0;
    int64_t hires = 0, dsd = 0, lossy = 0, favorites = 0;
    // One pass gathers all the sums; a yes adds 1 and a no adds 0. The counts overlap, since one
    // track can be both high resolution and a favorite. Favorites are counted by asking for each
    // library track's path, so a favorite whose file is not in the library is left out.
    for (const Track& t : tracks) {
        seconds += t.duration;
        hires += isHiRes(t);
        dsd += t.isDSD;
        lossy += !t.lossless;
        favorites += stats.isFavorite(t.path);
    }
    Json sampleRates = Json::array();
    for (const RateCount& rate : rates) sampleRates.push_back({{"rate", rate.label}, {"tracks", rate.count}});
    Json folderTexts = Json::array();
    for (const auto& folder : folders) folderTexts.push_back(PathText::toText(folder));
    Json smartLists = Json::array();
    // The id is the raw value that the play route accepts as "smartlist", so a client can send it
    // back unchanged.
    for (const auto& [list, raw] : RawValues<SmartList>::cases)
        smartLists.push_back({{"id", std::string(raw)}, {"title", smartListTitle(list)}});
    return {200,
            {{"tracks", tracks.size()},
             {"albums", library.albums.size()},
             {"artists", library.artists.size()},
             {"hours", n(seconds / 3600)},
             {"hires", hires},
             {"dsd", dsd},
             {"lossy", lossy},
             {"favorites", favorites},
             {"sample_rates", std::move(sampleRates)},
             {"folders", std::move(folderTexts)},
             {"scanning", scanning},
             {"smartlists", std::move(smartLists)}}};
}

}  // namespace quavel::APIRoutes
