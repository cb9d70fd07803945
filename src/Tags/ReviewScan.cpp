/*
 * Checks albums for missing tags and pictures. scan() runs issues() on each album and keeps those
 * with at least one label, so a row's list is never empty.
 */
#include "Tags/ReviewScan.h"

#include <algorithm>

#include "Library/CoverImage.h"
#include "Records/Loc.h"
#include "Tags/FixerRules.h"

namespace quavel::ReviewScan {

std::vector<std::string> issues(const Album& album) {
    const auto& tracks = album.tracks();
    const auto any = [&](auto test) { return std::any_of(tracks.begin(), tracks.end(), test); };
    std::vector<std::string> out;
    // Artist and album are missing only if no track has them, whereas one untitled track is enough
    // for the title label below. An album without tracks therefore gets the artist and album
    // labels but not the title one.
    if (!any([](const Track& t) { return !t.artist.empty() || !t.albumArtist.empty(); }))
        out.push_back(Loc::translate("Sin artista"));
    if (!any([](const Track& t) { return !t.album.empty(); })) out.push_back(Loc::translate("Sin álbum"));
    if (album.year() == 0) out.push_back(Loc::translate("Sin año"));
    if (any([](const Track& t) { return t.title.empty(); })) out.push_back(Loc::translate("Sin títulos"));
    // An album without tracks has no folder, so no picture.
    const bool art = any([](const Track& t) { return t.hasArt; }) ||
                     (!tracks.empty() && CoverImage::folderHasImage(FixerRules::folderOf(tracks.begin()->path)));
    // The folder is listed only when no track has embedded art, and it is the first track's folder
    // that stands for the album.
    if (!art) out.push_back(Loc::translate("Sin portada"));
    return out;
}

std::vector<ReviewRow> scan(const std::vector<Album>& albums) {
    std::vector<ReviewRow> out;
    for (const Album& album : albums)
        if (auto found = issues(album); !found.empty()) out.push_back({album, std::move(found)});
    return out;
}

}  // namespace quavel::ReviewScan
