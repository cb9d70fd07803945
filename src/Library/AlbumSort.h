#pragma once
// The orders of an album grid and the grid's items: albums sorted by one of
// five keys (stable, each key worked out once per album, not inside every
// comparison) and, when editions are grouped, one item per record.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Records/Album.h"
#include "Records/RawEnum.h"

namespace quavel {

// Raw values are the Spanish labels of the sort menu.
enum class AlbumSort { artist, title, year, added, quality };

template <>
struct RawValues<AlbumSort> {
    static constexpr std::array<std::pair<AlbumSort, std::string_view>, 5> cases{{
        {AlbumSort::artist, "Artista"},
        {AlbumSort::title, "Título"},
        {AlbumSort::year, "Año"},
        {AlbumSort::added, "Recientes"},
        {AlbumSort::quality, "Calidad"},
    }};
};

namespace AlbumOrder {

// The quality score of the album's best track; 0 without tracks.
int64_t qualityScore(const Album& album);

// `albums` in the order of `sort`: artist keeps the given order; title
// ascending (localized, case-insensitive); year, date added and quality
// descending. Stable: equal keys keep the given order.
std::vector<Album> sorted(const std::vector<Album>& albums, AlbumSort sort, const std::string& locale = {});

struct Item {
    Album album;
    size_t count = 1;  // editions this item stands for
};

// The sorted albums, one item per edition group when `groupEditions` (the
// group's best edition, where its first album stands), else one per album.
std::vector<Item> items(const std::vector<Album>& albums, AlbumSort sort, bool groupEditions,
                        const std::string& locale = {});

}  // namespace AlbumOrder
}  // namespace quavel
