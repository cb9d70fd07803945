/*
 * Pure functions that turn a track, the playing source, an album or the repeat mode into short
 * texts for the player windows; missing values are skipped or replaced, never an error.
 */
#include "UI/PlayerWindows/PlayerWindowText.h"

#include <QString>

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/QualityTier.h"

namespace quavel::PlayerWindowText {

namespace {

// Goes through QString so that letters beyond ASCII are upper-cased too.
std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

}  // namespace

std::string codecTag(const std::optional<SourceFormat>& source, const std::optional<Track>& track) {
    if (source) return upper(source->codec);
    if (track) return upper(track->codec);
    return "\u2014";
}

std::string qualityWord(const std::optional<SourceFormat>& source, const std::optional<Track>& track) {
    if (!source && !track) return {};
    // The return above ensures that one of the two is set, so the dereference is valid. A lossy
    // tier shows its codec instead, "mp3" as "MP3".
    const QualityTier tier = source ? qualityTier(*source) : qualityTier(*track);
    if (tier == QualityTier::lossy) return upper(source ? source->codec : track->codec);
    return std::string(QualityBadge::name(tier));
}

std::string meta(const Track& track, const std::optional<Album>& album) {
    std::string out;
    // The separator goes in only once something precedes it, so a skipped year or genre leaves no
    // stray bullet.
    auto add = [&out](const std::string& part) {
        if (!out.empty()) out += "  \u2022  ";
        out += part;
    };
    if (track.year >= 1) add(FormatText::decimal(track.year));
    if (!track.genre.empty()) add(track.genre);
    if (album) {
        const auto count = int64_t(album->tracks().size());
        add(Loc::plural(count, "%@ pista", "%@ pistas", {FormatText::decimal(count)}));
    }
    return out;
}

std::string repeatSymbol(RepeatMode mode) { return mode == RepeatMode::one ? "repeat.1" : "repeat"; }

std::string repeatHelp(RepeatMode mode) {
    const char* word = mode == RepeatMode::all ? "toda la cola" : mode == RepeatMode::one ? "esta canción" : "no";
    return Loc::translate("Repetir: %@", {Loc::translate(word)});
}

}  // namespace quavel::PlayerWindowText
