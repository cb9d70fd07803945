#pragma once
// What the album page shows, worked out from the album, its sheet, the play
// statistics and the library, without drawing: the cover's size, the header's
// caption, meta line, format badges and statistics chips, the track list's
// disc headings, the credits card's groups and track ranges, and the
// technical strip's tiles. Translated where the page translates. Pure; any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "Info/AlbumCredits.h"
#include "Info/AlbumInfo.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "Records/QualityTier.h"

namespace quavel::AlbumPageText {

inline constexpr double kWide = 1100;  // the page's two-column arrangement from this width

bool wide(double width);
// The header cover's edge for a page width.
double coverSide(double width);

// The kind of release from a found sheet ("Álbum de estudio", "Álbum en directo"); none otherwise.
std::optional<std::string> typeLabel(const std::optional<InfoResult<AlbumInfo>>& info);
// The caption over the title: the kind (else "Álbum") and the year when there is one.
std::string eyebrow(const Album& album, const std::optional<InfoResult<AlbumInfo>>& info);
// "12 pistas · 48:31 · 2 discos · Sello".
std::string metaLine(const Album& album, const std::optional<InfoResult<AlbumInfo>>& info);
// One track per distinct format label, in album order.
std::vector<Track> formats(const Album& album);
std::string formatsText(const Album& album);
// The header's quality badge: the best track's tier, none for lossy or no tracks.
std::optional<QualityTier> qualityTier(const Album& album);

// The statistics chips: symbol and text, in order.
struct Figures {
    int64_t plays = 0;
    int64_t favourites = 0;
    std::optional<double> lastPlayed;
    double added = 0;
};
struct Chip {
    std::string symbol;
    std::string text;
    bool operator==(const Chip&) const = default;
};
std::vector<Chip> chips(const Figures& figures, double now);

// The disc number to head each track with, when the album spans several.
std::vector<std::optional<int64_t>> discHeadings(const Album& album);
// Whether a row shows its track's artist.
bool showsArtist(const Track& track, const Album& album);
double totalDuration(const Album& album);

// "pistas 1–3, 7", "pista 4".
std::string trackList(const std::vector<int>& tracks);
// The credits card's groups: each group's text key with its listed credits, in order.
struct CreditGroup {
    std::string key;
    std::vector<Credit> credits;
};
std::vector<CreditGroup> creditGroups(const std::vector<Credit>& credits);
// "Intérpretes, piano · pistas 1–3".
std::string roleLine(const Credit& credit);
// "Aparece en 3 discos más de tu biblioteca".
std::string otherAlbumsTip(int64_t others);

// The technical strip's tiles, in order.
struct Tile {
    std::string symbol;
    std::string title;
    std::string value;
    bool operator==(const Tile&) const = default;
};
std::vector<Tile> tiles(const Album& album);
// "+1.5 dB", "−7.2 dB".
std::string gainText(double gain);
// A track row's ReplayGain: "RG +1.5", "RG −6.5".
std::string rowGainText(double gain);
// The strip's location line: the icon and the text; none without one.
struct Location {
    std::string symbol;
    std::string text;
};
std::optional<Location> location(const Album& album, const std::optional<std::string>& remoteName);

}  // namespace quavel::AlbumPageText
