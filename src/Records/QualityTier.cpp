/*
 * Sorts a track or a probed format into a quality tier and supplies the badge texts, metal colours
 * and format tint. DSD is tested before lossless, so the limits of 48000 Hz and 16 bits only
 * separate the two lossless tiers. Both qualityTier overloads and formatColor spell out these
 * limits themselves, so a new limit has to go into all three.
 */
#include "Records/QualityTier.h"

#include <cmath>

#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

// Whole Hz of a probed rate; values no file has (not a number, beyond 64
// bits) become 0 or the largest value instead of undefined conversions.
int64_t wholeHz(double rate) {
    // Comparisons with NaN are false, so the negated test catches NaN along with hugely negative
    // rates.
    if (!(rate > -9.2e18)) return 0;
    // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast stays in range.
    if (rate >= 9.2e18) return static_cast<int64_t>(9.2e18);
    return static_cast<int64_t>(std::trunc(rate));
}

std::string detailText(bool isDSD, int64_t rate, int64_t bitDepth) {
    if (isDSD) return FormatText::dsdName(rate);
    std::string khz = FormatText::kHzNumber(static_cast<double>(rate));
    // A depth of 0 leaves the rate alone: "48" rather than "0/48".
    return bitDepth < 1 ? khz : FormatText::decimal(bitDepth) + "/" + khz;
}

}  // namespace

QualityTier qualityTier(const Track& t) {
    if (t.isDSD) return QualityTier::dsd;
    if (t.lossless) return t.sampleRate <= 48000 && t.bitDepth <= 16 ? QualityTier::hiFi : QualityTier::hiRes;
    return QualityTier::lossy;
}

QualityTier qualityTier(const SourceFormat& f) {
    if (f.isDSD) return QualityTier::dsd;
    // Written as !(rate > 48000) because rate <= 48000 would be false for NaN and turn a 16-bit
    // file into hiRes.
    if (f.lossless) return !(f.sampleRate > 48000) && f.bitDepth <= 16 ? QualityTier::hiFi : QualityTier::hiRes;
    return QualityTier::lossy;
}

ThemeColor formatColor(const Track& t) {
    if (t.isDSD) return ThemePalette::dsd;
    if (!t.lossless) return ThemePalette::muted;
    // The inverse of the hiFi test in qualityTier: 44100 Hz at 24 bits is accent here and hiRes
    // there.
    if (t.sampleRate > 48000 || t.bitDepth > 16) return ThemePalette::accent;
    return ThemePalette::info;
}

namespace QualityBadge {

std::string detail(const Track& t) { return detailText(t.isDSD, t.sampleRate, t.bitDepth); }

std::string detail(const SourceFormat& f) { return detailText(f.isDSD, wholeHz(f.sampleRate), f.bitDepth); }

std::vector<Color> metal(QualityTier tier) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a tier is added.
    switch (tier) {
        case QualityTier::hiRes: return {{0.98, 0.86, 0.52}, {0.80, 0.60, 0.20}, {0.93, 0.76, 0.38}};
        case QualityTier::hiFi: return {{0.95, 0.95, 0.95}, {0.66, 0.66, 0.66}, {0.86, 0.86, 0.86}};
        case QualityTier::dsd: return {{0.82, 0.74, 1.00}, {0.52, 0.40, 0.86}, {0.72, 0.62, 0.97}};
        case QualityTier::lossy: break;
    }
    // Lossy has one stop where the other tiers have three, so only the first element can be relied
    // on.
    return {rgb8(142, 142, 147)};  // the desktop's neutral grey
}

// The views refer to string literals and stay valid for the whole run.
std::string_view name(QualityTier tier) {
    switch (tier) {
        case QualityTier::hiRes: return "HI-RES";
        case QualityTier::hiFi: return "HI-FI";
        case QualityTier::dsd: return "DSD";
        case QualityTier::lossy: break;
    }
    return {};
}

std::string subLabel(QualityTier tier) {
    switch (tier) {
        case QualityTier::hiRes: return Loc::translate("SIN PÉRDIDA");
        case QualityTier::hiFi: return Loc::translate("CD SIN PÉRDIDA");
        case QualityTier::dsd: return "1-BIT";
        case QualityTier::lossy: break;
    }
    return {};
}

std::string help(QualityTier tier) {
    switch (tier) {
        case QualityTier::hiRes: return Loc::translate("Alta resolución: más de 16 bits o más de 48 kHz, sin pérdida");
        case QualityTier::hiFi: return Loc::translate("Calidad CD sin pérdida (16 bits, 44,1/48 kHz)");
        case QualityTier::dsd: return Loc::translate("DSD nativo");
        case QualityTier::lossy: break;
    }
    return {};
}

}  // namespace QualityBadge
}  // namespace quavel
