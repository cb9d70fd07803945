/*
 * Builds an artist's album lists and flat track list from the library and the credits entry.
 * update() fetches the own albums first, because the track list and the credited list are both
 * derived from them, and ends by storing the revision pair it worked from. The static appearsOn()
 * touches no members and works on its arguments alone.
 */
#include "UI/Pages/ArtistAlbums.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Library/Library.h"
#include "Library/ArtistTracks.h"
#include "Platform/Text.h"

namespace quavel {

std::vector<ArtistAlbums::Appearance> ArtistAlbums::appearsOn(const std::optional<CreditIndex::Entry>& entry,
                                                              const std::vector<Album>& albums,
                                                              const std::vector<Album>& own) {
    std::vector<Appearance> out;
    if (!entry) return out;
    std::set<std::string> ownIds;
    for (const Album& a : own) ownIds.insert(a.id());
    // One pass over the library instead of one per credited album.
    std::unordered_map<std::string, const Album*> byId;
    byId.reserve(entry->roles.size());
    // Own albums stay out of the map; a null pointer marks an id still to be found in the library.
    for (const auto& [id, roles] : entry->roles)
        if (!ownIds.count(id)) byId.emplace(id, nullptr);
    for (const Album& a : albums)
        if (auto it = byId.find(a.id()); it != byId.end() && !it->second) it->second = &a;
    for (const auto& [id, roles] : entry->roles)
        if (auto it = byId.find(id); it != byId.end() && it->second) out.emplace_back(*it->second, roles);
    // Titles compare as code points after canonical composition.
    std::vector<std::pair<std::string, size_t>> titles;
    for (size_t i = 0; i < out.size(); ++i) titles.emplace_back(Text::nfc(out[i].first.title()), i);
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of albums, so titles[i] keeps matching out[i]: 1975 B, 1969 C,
    // 1975 A gives the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int64_t ya = out[a].first.year(), yb = out[b].first.year();
        if (ya != yb) return ya < yb;
        return titles[a].first < titles[b].first;
    });
    std::vector<Appearance> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

// folded_ is made from the member name_, declared before it, because the parameter has already
// been moved from.
ArtistAlbums::ArtistAlbums(std::string name, std::optional<std::string> mbid)
    : name_(std::move(name)), mbid_(std::move(mbid)), folded_(Text::fold(name_)) {}

bool ArtistAlbums::update(const Library& library, const CreditIndex& index, int64_t indexRevision) {
    const std::pair<int64_t, int64_t> now{library.revision(), indexRevision};
    // listsAt_ is empty before the first run and equals no pair, so the lists get built even at
    // revision 0.
    if (listsAt_ == now) return false;
    own_ = library.albumsBy(name_);
    tracks_.clear();
    ArtistTracks::each(folded_, own_, [this](const Track& t) { tracks_.push_back(t); });
    entry_ = index.entry(name_, mbid_);
    appearsOn_ = appearsOn(entry_, library.albums(), own_);
    listsAt_ = now;
    return true;
}


}  // namespace quavel
