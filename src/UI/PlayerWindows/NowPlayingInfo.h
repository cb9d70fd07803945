#pragma once
// The texts of the now-playing window, as plain values: the playback state
// word, the album line, the quality badge's tier and detail, and the eleven
// rows of the information grid. Translated where the window translates.
// Main thread (they read the session language).

#include <optional>
#include <string>
#include <vector>

#include "Records/Album.h"
#include "Records/EngineTypes.h"
#include "Records/QualityTier.h"
#include "Records/Track.h"

namespace quavel::NowPlayingInfo {

struct Row {
    std::string label;  // as shown before upper-casing
    std::string value;
    bool operator==(const Row&) const = default;
};

// "Reproduciendo", "En pausa", "Detenido", or "Esperando" while the output is waited for.
std::string stateWord(const CoreStatus& status);
// The album and, for a year above 0, " · " and the year.
std::string albumLine(const Track& track);
// The playing source decides; without one, the track's own fields.
QualityTier tier(const std::optional<SourceFormat>& source, const Track& track);
std::string detail(const std::optional<SourceFormat>& source, const Track& track);
// "FLAC · 44,1 kHz · 16 bits"; "DSF · DSD64 · 2,8224 MHz" (a point in English).
std::string formatValue(const Track& track);
// "−6.50 dB (pista)", "+0.00 dB (pista)"; "—" without a track gain.
std::string replayGainValue(const Track& track);
// Pista, Disco, Género, Formato, Canales, Tasa de bits, Duración, Tamaño,
// Salida, ReplayGain, Archivo. `album`: the library's album of the track.
std::vector<Row> rows(const Track& track, const CoreStatus& status, const std::optional<Album>& album);

}  // namespace quavel::NowPlayingInfo
