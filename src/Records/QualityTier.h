#pragma once
// The quality classification every badge and format colour follows, and the
// badge's texts.

#include <string>
#include <string_view>
#include <vector>

#include "Records/SourceFormat.h"
#include "Records/ThemePalette.h"
#include "Records/Track.h"

namespace quavel {

enum class QualityTier { hiRes, hiFi, dsd, lossy };

// DSD → dsd; lossless → hiFi at most 48 kHz and at most 16 bits, else hiRes; else lossy.
QualityTier qualityTier(const Track& track);
// As for tracks; a rate that is not a number counts as at most 48 kHz.
QualityTier qualityTier(const SourceFormat& format);

// The tint of a track's format text: DSD violet, lossy muted, above 48 kHz or
// 16 bits accent, else info.
ThemeColor formatColor(const Track& track);

namespace QualityBadge {

// The badge's right half: "24/96", "16/44,1" (Spanish), "48", "DSD64".
std::string detail(const Track& track);
// The rate is truncated to whole Hz first (44100.9 reads as 44,1).
std::string detail(const SourceFormat& format);

// The gradient stops of the badge's left half; the first also colours the
// detail text, the outline and the shadow. Never empty.
std::vector<Color> metal(QualityTier tier);
// "HI-RES", "HI-FI", "DSD"; empty for lossy (the badge shows nothing).
std::string_view name(QualityTier tier);
// "SIN PÉRDIDA", "CD SIN PÉRDIDA" (translated), "1-BIT"; empty for lossy.
std::string subLabel(QualityTier tier);
// The translated tooltip; empty for lossy.
std::string help(QualityTier tier);

}  // namespace QualityBadge

}  // namespace quavel
