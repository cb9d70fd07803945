/*
 * Formats player values as text. Both format texts first reduce their two optional inputs to one
 * choice, then test for nothing known, DSD, a known bit depth and a bare rate, in that order.
 * Numbers with decimals go through one helper that ignores the locale.
 */
#include "UI/Kit/PlayerText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Records/FormatText.h"

namespace quavel::PlayerText {

namespace {

constexpr const char* kMinus = "\u2212";

std::string fixed(double value, int precision) {
    // A double in fixed notation can have 309 digits before the point; the buffer holds these with
    // a sign and the small precisions used here.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return std::string(buf, res.ptr);
}

struct Choice {
    bool any = false;
    bool dsd = false;
    double rate = 0;
    int64_t bits = 0;
};

Choice choose(const std::optional<SourceFormat>& format, const std::optional<Track>& track) {
    // The format is taken whole: a zero bit depth in it is not filled in from the track.
    if (format) return {true, format->isDSD, format->sampleRate, format->bitDepth};
    if (track) return {true, track->isDSD, double(track->sampleRate), track->bitDepth};
    return {};
}

std::string dsdName(double rate) {
    // A rate beyond any real stream is held so the conversion stays defined.
    const double held = std::isfinite(rate) ? std::clamp(std::round(rate), -9.0e18, 9.0e18) : 0.0;
    return FormatText::dsdName(int64_t(held));
}

}  // namespace

std::string time(double seconds) { return FormatText::duration(seconds); }

std::string rate(double hz) {
    const double k = hz / 1000.0;
    if (!std::isfinite(k)) return "0";
    // The test comes before rounding: 96000 gives "96" and 44100 "44.1", but 47999.9 gives "48.0".
    return fixed(k, k == std::floor(k) ? 0 : 1);
}

std::string shortText(const std::optional<SourceFormat>& format, const std::optional<Track>& track) {
    const Choice c = choose(format, track);
    if (!c.any) return "\u2014";
    if (c.dsd) return dsdName(c.rate);
    if (c.bits >= 1) return FormatText::decimal(c.bits) + "/" + rate(c.rate);
    return rate(c.rate) + " kHz";
}

std::string longText(const std::optional<SourceFormat>& format, const std::optional<Track>& track) {
    const Choice c = choose(format, track);
    if (!c.any) return "";
    if (c.dsd) return dsdName(c.rate) + " \u00b7 1 bit";
    if (c.bits >= 1) return FormatText::decimal(c.bits) + " bit / " + rate(c.rate) + " kHz";
    return rate(c.rate) + " kHz";
}

std::string volumeDB(std::optional<double> db) {
    // Positive infinity counts as unknown, while negative infinity passes on to the −∞ text below.
    if (!db || std::isnan(*db) || *db == HUGE_VAL) return "";
    if (*db <= -100) return std::string(kMinus) + "\u221e dB";
    std::string text = fixed(*db, 0);
    // The sign is swapped in the text, not the number, so −0.4, which rounds to "-0", keeps its
    // minus.
    if (!text.empty() && text[0] == '-') text = kMinus + text.substr(1);
    return text + " dB";
}

}  // namespace quavel::PlayerText
