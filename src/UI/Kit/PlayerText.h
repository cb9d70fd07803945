#pragma once
// The texts every player view shows for times, sample rates, formats and the
// volume. None is translated, and all keep the decimal point whatever the
// language. Safe on any thread.

#include <optional>
#include <string>

#include "Records/SourceFormat.h"
#include "Records/Track.h"

namespace quavel::PlayerText {

// "1:05", "59:59", "1:00:00"; "0:00" for a negative or non-finite value.
std::string time(double seconds);
// kHz without unit: "96", "44.1", "2822.4".
std::string rate(double hz);
// "DSD64", "24/96", "44.1 kHz" (lossy); "—" with neither. The format wins over the track.
std::string shortText(const std::optional<SourceFormat>& format, const std::optional<Track>& track);
// "DSD64 · 1 bit", "24 bit / 96 kHz", "44.1 kHz" (lossy); "" with neither.
std::string longText(const std::optional<SourceFormat>& format, const std::optional<Track>& track);
// The volume read-out: "" while unknown, "−∞ dB" at −100 dB or less, else
// whole decibels with the minus sign U+2212 ("−12 dB", "−0 dB", "4 dB").
std::string volumeDB(std::optional<double> db);

}  // namespace quavel::PlayerText
