/*
 * Turns an album, its looked-up sheet and its play figures into the strings, numbers and small
 * lists the page draws, without touching a widget. Functions that take a sheet reach it through
 * found(), so a missing or unsuccessful lookup drops that part or falls back to a default word.
 * Some results build on others: totalDuration() serves both the meta line and the duration tile,
 * and formats() decides what formatsText() and the first tile say. No state is kept between calls.
 */
#include "UI/Pages/AlbumPageText.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Info/CreditsBuilder.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Pages/PageDates.h"

namespace quavel::AlbumPageText {

namespace {

std::string say(const char* key, const std::vector<std::string>& args = {}) { return Loc::translate(key, args); }

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// The pointer reaches into the caller's optional, so it holds only while that stays alive and
// unchanged. A null optional, a result of another kind and a found result without a value all give
// null, which callers read as "no sheet".
const AlbumInfo* found(const std::optional<InfoResult<AlbumInfo>>& info) {
    if (!info || info->kind != InfoResult<AlbumInfo>::Kind::found || !info->value) return nullptr;
    return &*info->value;
}

}  // namespace

bool wide(double width) { return width >= kWide; }

// Wide pages give the cover a third of the width within 340 to 480: 1200 gives 396, and 1640 would
// give 541, so 480. Narrow pages use the width less 88 within 260 to 440: 500 gives 412, 1000
// stops at 440 and 300 is raised to 260.
double coverSide(double width) {
    if (wide(width)) return std::min(std::max(width * 0.33, 340.0), 480.0);
    return std::max(std::min(width - 88, 440.0), 260.0);
}

std::optional<std::string> typeLabel(const std::optional<InfoResult<AlbumInfo>>& info) {
    const AlbumInfo* sheet = found(info);
    if (!sheet) return std::nullopt;
    return SheetText::albumType(*sheet);
}

std::string eyebrow(const Album& album, const std::optional<InfoResult<AlbumInfo>>& info) {
    std::string text = typeLabel(info).value_or(say("Álbum"));
    // A year below 1 counts as no year, so the caption is then the kind alone.
    if (album.year() >= 1) text += " · " + FormatText::decimal(album.year());
    return text;
}

std::string metaLine(const Album& album, const std::optional<InfoResult<AlbumInfo>>& info) {
    const size_t n = album.tracks().size();
    std::vector<std::string> parts{Loc::plural(int64_t(n), "%@ pista", "%@ pistas", {FormatText::decimal(int64_t(n))}),
                                   FormatText::duration(totalDuration(album))};
    std::set<int64_t> discs;
    // Disc numbers below 1 count as disc 1, so tracks numbered 0, 1 and 2 make two discs here, not
    // three.
    for (const Track& t : album.tracks()) discs.insert(std::max<int64_t>(1, t.discNo));
    if (discs.size() > 1) parts.push_back(say("%@ discos", {FormatText::decimal(int64_t(discs.size()))}));
    if (const AlbumInfo* sheet = found(info); sheet && !sheet->labels.empty()) parts.push_back(sheet->labels.front());
    return join(parts, " · ");
}

std::vector<Track> formats(const Album& album) {
    std::vector<Track> out;
    std::set<std::string> seen;
    // insert() reports true just for a label not met before, so the first track with each label
    // stands for it and album order is kept.
    for (const Track& t : album.tracks())
        if (seen.insert(t.formatLabel()).second) out.push_back(t);
    return out;
}

std::string formatsText(const Album& album) {
    std::vector<std::string> labels;
    for (const Track& t : formats(album)) labels.push_back(t.formatLabel());
    return join(labels, " · ");
}

std::optional<QualityTier> qualityTier(const Album& album) {
    const auto best = album.best();
    // Past this test the best track is DSD or lossless, so the lines below need not ask about
    // lossy files again.
    if (!best || !(best->isDSD || best->lossless)) return std::nullopt;
    if (best->isDSD) return QualityTier::dsd;
    // Both limits must hold: 44100 Hz at 16 bits is hiFi, while 48000 Hz at 24 bits or 96000 Hz at
    // 16 bits is hiRes.
    if (best->sampleRate <= 48000 && best->bitDepth <= 16) return QualityTier::hiFi;
    return QualityTier::hiRes;
}

// The plays chip is present even at zero, with its own wording; the other chips appear only when
// they have something to tell. Times are worded relative to `now`, which the caller passes in, so
// the same input gives the same chips.
std::vector<Chip> chips(const Figures& f, double now) {
    std::vector<Chip> out;
    std::string plays;
    if (f.plays == 0) plays = say("Sin escuchar todavía");
    else plays = Loc::plural(f.plays, "%@ reproducción", "%@ reproducciones", {FormatText::decimal(f.plays)});
    out.push_back({"play.circle", plays});
    if (f.favourites >= 1)
        out.push_back({"heart.fill",
                       Loc::plural(f.favourites, "%@ favorita", "%@ favoritas", {FormatText::decimal(f.favourites)})});
    if (f.lastPlayed) out.push_back({"clock", say("Última escucha ") + PageDates::relative(*f.lastPlayed, now)});
    if (f.added > 0) out.push_back({"tray.and.arrow.down", say("Añadido ") + PageDates::relative(f.added, now)});
    return out;
}

std::vector<std::optional<int64_t>> discHeadings(const Album& album) {
    const auto& tracks = album.tracks();
    std::set<int64_t> discs;
    for (const Track& t : tracks) discs.insert(t.discNo);
    std::vector<std::optional<int64_t>> out(tracks.size());
    // With a single disc number the entries stay empty, but the vector still has one per track, so
    // callers can index it by row.
    if (discs.size() < 2) return out;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (i == 0 || tracks[i - 1].discNo != tracks[i].discNo) out[i] = tracks[i].discNo;
    return out;
}

bool showsArtist(const Track& track, const Album& album) { return track.displayArtist() != album.artist(); }

double totalDuration(const Album& album) {
    double total = 0;
    for (const Track& t : album.tracks()) total += t.duration;
    return total;
}

// Joins each run of consecutive numbers into a range, keeping the order given: 1, 2, 3, 7 becomes
// "1–3, 7", but 3, 1, 2 becomes "3, 1–2" because nothing is sorted. Singular or plural follows the
// count of tracks, not of pieces.
std::string trackList(const std::vector<int>& tracks) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < tracks.size();) {
        size_t j = i;
        while (j + 1 < tracks.size() && int64_t(tracks[j + 1]) == int64_t(tracks[j]) + 1) ++j;
        pieces.push_back(j == i ? std::to_string(tracks[i])
                                : std::to_string(tracks[i]) + "\u2013" + std::to_string(tracks[j]));
        i = j + 1;
    }
    return Loc::plural(int64_t(tracks.size()), "pista %@", "pistas %@", {join(pieces, ", ")});
}

// The order of `keys` is the order of the groups, whatever order the credits come in. Each group
// keeps its first credits up to its limit, so of 20 under "Producción" the last 6 are dropped.
// Groups left empty are omitted, and so are credits whose group matches none of the keys.
std::vector<CreditGroup> creditGroups(const std::vector<Credit>& credits) {
    const std::pair<std::string, size_t> keys[] = {
        {"Intérpretes", 30}, {"Composición", 14}, {"Producción", 14}, {"Sonido", 14}};
    std::vector<CreditGroup> out;
    for (const auto& [key, limit] : keys) {
        CreditGroup group{key, {}};
        // Credits stored before groups were kept as keys name them in the language of their day.
        const std::string translated = say(key.c_str());
        for (const Credit& c : credits)
            if ((c.group == key || c.group == translated) && group.credits.size() < limit) group.credits.push_back(c);
        if (!group.credits.empty()) out.push_back(std::move(group));
    }
    return out;
}

std::string roleLine(const Credit& credit) {
    std::vector<std::string> roles;
    for (const std::string& role : credit.roles) roles.push_back(CreditsBuilder::shown(role));
    std::string line = join(roles, ", ");
    // Without track numbers the range is left out, as trackList() would otherwise give the word
    // for tracks with nothing after it.
    if (!credit.tracks.empty()) line += " · " + trackList(credit.tracks);
    return line;
}

std::string otherAlbumsTip(int64_t others) {
    return Loc::plural(others, "Aparece en %@ disco más de tu biblioteca", "Aparece en %@ discos más de tu biblioteca",
                       {FormatText::decimal(others)});
}

std::string gainText(double gain) { return FormatText::numbers("%+.1f dB", {gain}); }

std::string rowGainText(double gain) { return FormatText::numbers("RG %+.1f", {gain}); }

std::vector<Tile> tiles(const Album& album) {
    std::vector<Tile> out;
    out.push_back({"waveform", say("Formato"), formatsText(album)});
    const auto best = album.best();
    if (best && best->lossless && !best->isDSD) {
        // A bit depth below 1 is treated as unknown, leaving the sample rate to stand alone.
        std::string value = best->bitDepth >= 1 ? FormatText::decimal(best->bitDepth) + " bit · " : "";
        out.push_back({"dial.high", say("Resolución"), value + FormatText::kHz(double(best->sampleRate))});
    }
    if (best) {
        std::string channels = best->channels == 1   ? std::string("Mono")
                               : best->channels == 2 ? say("Estéreo")
                                                     : say("%@ canales", {FormatText::decimal(best->channels)});
        out.push_back({"hifispeaker.2", say("Canales"), channels});
    }
    out.push_back({"clock", say("Duración"), FormatText::duration(totalDuration(album))});
    int64_t size = 0;
    for (const Track& t : album.tracks()) size += t.size;
    if (size > 0) out.push_back({"externaldrive", say("Tamaño"), PageDates::byteCount(size)});
    // The album gain is taken from the first track that carries one; the break keeps it to a
    // single tile.
    for (const Track& t : album.tracks())
        if (t.rgAlbum) {
            out.push_back({"speaker.wave.2", "ReplayGain", gainText(*t.rgAlbum)});
            break;
        }
    return out;
}

std::optional<Location> location(const Album& album, const std::optional<std::string>& remoteName) {
    // A remote library's name wins over the path, so the folder is shown only for an album without
    // one.
    if (remoteName) return Location{"desktopcomputer", say("Biblioteca de «%@»", {*remoteName})};
    if (album.tracks().empty()) return std::nullopt;
    const std::string& path = album.tracks().front().path;
    const size_t slash = path.rfind('/');
    // Cuts off the file name: "/music/a/b.flac" gives "/music/a". A path without a slash still
    // yields a location, with empty text.
    return Location{"folder", slash == std::string::npos ? std::string() : path.substr(0, slash)};
}

}  // namespace quavel::AlbumPageText
