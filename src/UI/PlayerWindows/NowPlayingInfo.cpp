/*
 * Turns a track, a playback status and an optional album into display strings. The functions keep
 * no state: rows() gathers the grid from the smaller formatters, and a missing track number, disc,
 * genre, bit rate, output or gain becomes kDash, so the grid keeps its eleven rows in the same
 * order.
 */
#include "UI/PlayerWindows/NowPlayingInfo.h"

#include <QLocale>

#include <cstdio>
#include <filesystem>

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "UI/Inspector/SignalPathModel.h"

namespace quavel::NowPlayingInfo {

namespace {

const std::string kDash = "\u2014";

std::string say(const char* key, const std::vector<std::string>& args = {}) { return Loc::translate(key, args); }
std::string dec(int64_t v) { return FormatText::decimal(v); }

// SI units count in thousands: 31400000 bytes are 31.4 MB, with the session locale's decimal sign.
std::string sizeText(int64_t bytes) {
    const QLocale locale = SessionLocale::qt();
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

std::string outputValue(const CoreStatus& status) {
    // Pause isn't asked about: a status with both playing and paused set still shows its device.
    if (!status.playing) return kDash;
    const OutputState& o = status.output;
    std::string text = o.deviceName + " \u00b7 " + FormatText::kHz(o.deviceRate);
    if (o.exclusive) text += " \u00b7 Hog";
    return text;
}

}  // namespace

std::string stateWord(const CoreStatus& status) {
    // The output waited for plays by itself once it takes audio.
    if (status.awaitingDevice && !status.paused) return say("Esperando");
    if (!status.playing) return say("Detenido");
    return say(status.paused ? "En pausa" : "Reproduciendo");
}

std::string albumLine(const Track& track) {
    std::string line = track.displayAlbum();
    if (track.year > 0) line += " \u00b7 " + dec(track.year);
    return line;
}

QualityTier tier(const std::optional<SourceFormat>& source, const Track& track) {
    return source ? qualityTier(*source) : qualityTier(track);
}

std::string detail(const std::optional<SourceFormat>& source, const Track& track) {
    return source ? QualityBadge::detail(*source) : QualityBadge::detail(track);
}

std::string formatValue(const Track& track) {
    if (track.isDSD) {
        char mhz[48];
        // 2822400 / 1e6 gives "2.8224"; in Spanish the point then becomes a comma.
        std::snprintf(mhz, sizeof mhz, "%.4f", double(track.sampleRate) / 1e6);
        std::string number = mhz;
        if (Loc::language() == "es")
            for (char& c : number)
                if (c == '.') c = ',';
        return track.codec + " \u00b7 " + FormatText::dsdName(track.sampleRate) + " \u00b7 " + number + " MHz";
    }
    std::string text = track.codec + " \u00b7 " + FormatText::kHz(double(track.sampleRate));
    // A depth below 1 counts as unknown and is left out.
    if (track.bitDepth >= 1) text += " \u00b7 " + dec(track.bitDepth) + " bits";
    return text;
}

std::string replayGainValue(const Track& track) {
    // Tests for presence, not for zero: a gain of 0 is a value and is shown.
    if (!track.rgTrack) return kDash;
    // The number is formatted here and handed to the text as a value, so a
    // translation can never act as a format of its own.
    return say("%@ dB (pista)", {SignalPathModel::signedDB(*track.rgTrack)});
}

std::vector<Row> rows(const Track& track, const CoreStatus& status, const std::optional<Album>& album) {
    const std::string number = track.trackNo >= 1 ? dec(track.trackNo) : kDash;
    std::vector<Row> out;
    out.reserve(11);
    // In Spanish, track 3 of an album of 12 gives "3 de 12"; without an album just "3", and
    // without a number "— de 12".
    out.push_back({say("Pista"), album ? say("%@ de %@", {number, dec(int64_t(album->tracks().size()))}) : number});
    out.push_back({say("Disco"), track.discNo >= 1 ? dec(track.discNo) : kDash});
    out.push_back({say("Género"), track.genre.empty() ? kDash : track.genre});
    out.push_back({say("Formato"), formatValue(track)});
    out.push_back({say("Canales"), track.channels == 2 ? say("Estéreo") : dec(track.channels)});
    out.push_back({say("Tasa de bits"), track.bitrate >= 1 ? SignalPathModel::grouped(track.bitrate) + " kbps" : kDash});
    out.push_back({say("Duración"), FormatText::duration(track.duration)});
    out.push_back({say("Tamaño"), sizeText(track.size)});
    out.push_back({say("Salida"), outputValue(status)});
    out.push_back({"ReplayGain", replayGainValue(track)});
    // The name without its folders: "/a/b.flac" gives "b.flac".
    out.push_back({say("Archivo"), std::filesystem::path(track.path).filename().string()});
    return out;
}

}  // namespace quavel::NowPlayingInfo
