#pragma once
// Texts the mini and full player windows share: the codec tag, the quality
// word of the engraved tag, the metadata line, and the repeat button's symbol
// and word. Main thread (translated texts read the session language).

#include <optional>
#include <string>
#include <utility>

#include "Records/Album.h"
#include "Records/PlayerValues.h"
#include "Records/SourceFormat.h"
#include "Records/Track.h"

namespace quavel::PlayerWindowText {

// What the texts of the track heard are worked out from besides the track:
// the source and the queue index (a new queue comes with the player's change).
using Heard = std::pair<std::optional<SourceFormat>, std::optional<int>>;

// The playing source's codec, else the track's, else "—"; upper-cased.
std::string codecTag(const std::optional<SourceFormat>& source, const std::optional<Track>& track);
// "DSD", the upper-cased codec of a lossy format, "HI-FI" (lossless at most
// 48 kHz and 16 bits) or "HI-RES"; the source wins over the track; "" with neither.
std::string qualityWord(const std::optional<SourceFormat>& source, const std::optional<Track>& track);
// Year (from 1), genre (when not empty) and "%@ pistas" of the album, joined by "  •  ".
std::string meta(const Track& track, const std::optional<Album>& album);
// "repeat.1" for one, else "repeat".
std::string repeatSymbol(RepeatMode mode);
// "Repetir: %@" with "no", "toda la cola" or "esta canción", translated.
std::string repeatHelp(RepeatMode mode);

}  // namespace quavel::PlayerWindowText
