// The JSON shapes of APIRoutes: tracks, albums, the player status, the public
// album id and two-decimal numbers.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "API/APIRoutes.h"
#include "Records/Album.h"
#include "Records/AlbumKey.h"
#include "Stores/PlayStats.h"
#include "Platform/Fnv.h"

namespace quavel::APIRoutes {
namespace {

// Whole part of a rate or similar value; 0 when it does not fit.
int64_t truncated(double value) {
    // The bound lies just under 2^63, so the cast below cannot overflow, and the first test keeps
    // out NaN and infinities.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return int64_t(std::trunc(value));
}

}  // namespace

std::string albumID(const std::string& albumKey) { return fnv1a64Hex(albumKey); }

// Rounds by way of text: 3.14159 is written as "3.14" and read back as 3.14, while 180.0 is
// written as "180.00" and becomes the integer 180.
Json n(double value) {
    if (!std::isfinite(value)) return 0;
    // to_chars rounds the exact binary value correctly and ignores the locale.
    char buf[400];
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that is 313 characters, which the buffer holds.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return 0;
    const std::string_view text(buf, size_t(end - buf));
    if (text.ends_with(".00")) {
        // The whole part must be read to its last character to count. A value such as 1e300 does
        // not fit 64 bits and goes on as a double below, and -0.001, written "-0.00", comes out as
        // plain 0.
        const std::string_view whole = text.substr(0, text.size() - 3);
        int64_t integer = 0;
        const auto parsed = std::from_chars(whole.data(), whole.data() + whole.size(), integer);
        if (parsed.ec == std::errc() && parsed.ptr == whole.data() + whole.size()) return integer;
    }
    double decimal = 0;
    std::from_chars(text.data(), text.data() + text.size(), decimal);
    return decimal == 0 ? Json(0) : Json(decimal);
}

bool isHiRes(const Track& t) { return t.lossless && !t.isDSD && (t.sampleRate > 48000 || t.bitDepth > 16); }

// The first block of fields is in every track object. The ones added afterwards appear only when
// they say something, so clients must treat them as optional.
Json track(const Track& t, const PlayStats& stats) {
    Json j = {{"id", t.id},
              {"title", t.displayTitle()},
              {"artist", t.displayArtist()},
              {"album", t.displayAlbum()},
              {"album_id", albumID(albumKey(t))},
              {"duration", n(t.duration)},
              {"format", t.formatLabel()},
              {"hires", isHiRes(t)},
              {"dsd", t.isDSD},
              {"lossless", t.lossless}};
    if (t.year > 0) j["year"] = t.year;
    if (t.trackNo > 0) j["track_no"] = t.trackNo;
    // Disc 1 is left out like an unset number; the field starts at disc 2.
    if (t.discNo > 1) j["disc_no"] = t.discNo;
    if (!t.genre.empty()) j["genre"] = t.genre;
    if (stats.isFavorite(t.path)) j["favorite"] = true;
    if (const int64_t plays = stats.playCount(t.path); plays >= 1) j["plays"] = plays;
    return j;
}

Json track(const Track& t) { return track(t, PlayStats::shared()); }

Json albumJSON(const Album& album) {
    // Durations are summed unrounded and rounded once at the end, so the tracks' rounding errors
    // do not add up.
    double duration = 0;
    for (const Track& t : album.tracks()) duration += t.duration;
    // The format and the two quality flags describe this one track, not the whole album. Without
    // it the format is "" and both flags are false.
    const auto best = album.best();
    Json j = {{"id", albumID(album.id())},
              {"title", album.title()},
              {"artist", album.artist()},
              {"tracks", album.tracks().size()},
              {"duration", n(duration)},
              {"format", best ? best->formatLabel() : std::string()},
              {"hires", best && isHiRes(*best)},
              {"dsd", best && best->isDSD}};
    if (album.year() > 0) j["year"] = album.year();
    // The album takes the genre of its first track that has one; if none has, the field is absent.
    for (const Track& t : album.tracks()) {
        if (t.genre.empty()) continue;
        j["genre"] = t.genre;
        break;
    }
    return j;
}

// The state tests run in order. An awaited device counts only while not paused; a paused player
// that awaits one falls through to "stopped" or "paused", depending on whether it is playing.
Json status(const PlayerFacts& facts, const PlayStats& stats) {
    const CoreStatus& s = facts.snapshot;
    // An output waited for plays by itself once it takes audio: "waiting",
    // whether a track played on it or one was to start there.
    const char* state = s.awaitingDevice && !s.paused ? "waiting"
                        : !s.playing                  ? "stopped"
                        : (s.paused ? "paused" : "playing");
    // Clamping alone would let a NaN through to the rounding below, so a volume that is not finite
    // becomes 0 first. A volume of 0.456 is reported as 46.
    const double volume = std::isfinite(facts.volume) ? std::clamp(facts.volume, 0.0, 1.0) : 0.0;
    Json j = {{"state", state},
              {"position", n(s.position)},
              {"duration", n(s.duration)},
              {"queue_length", facts.queueLength},
              {"shuffle", facts.shuffle},
              {"repeat", std::string(rawValue(facts.repeat))},
              {"volume", std::lround(volume * 100)},
              {"volume_mode", std::string(rawValue(facts.volumeMode))}};
    if (facts.volumeDB) j["volume_db"] = n(*facts.volumeDB);
    if (s.index) j["queue_index"] = *s.index;
    if (facts.currentTrack) j["track"] = track(*facts.currentTrack, stats);
    if (s.source) j["source_format"] = s.source->summary();

    const OutputState& o = s.output;
    // The name the output itself reports goes first; the current device's name fills in when the
    // output has none.
    Json output = {{"device", !o.deviceName.empty() ? o.deviceName : facts.currentDeviceName},
                   {"exclusive_setting", facts.exclusiveSetting},
                   {"auto_rate", facts.autoRate}};
    // The rates and flags of the stream are given only while there is one. A paused player still
    // has playing set, so it reports them too, and a stopped one does not.
    if (s.playing) {
        // Rates go out as whole numbers, 44100.0 as 44100, and as 0 when not finite.
        output["stream_rate"] = truncated(o.streamRate);
        output["device_rate"] = truncated(o.deviceRate);
        output["exclusive"] = o.exclusive;
        if (o.physicalBits >= 1) output["bits"] = o.physicalBits;
        if (o.isDoP) output["dop"] = true;
    }
    j["output"] = std::move(output);
    j["signal_path"] = {{"verdict", facts.verdict}, {"notes", facts.notes}};
    if (!s.dspActive.empty()) j["dsp"] = s.dspActive;
    // A gain within 0.001 dB of zero counts as none and is left out.
    if (std::fabs(s.replayGainDB) > 0.001) j["replaygain_db"] = n(s.replayGainDB);
    if (facts.lastError && !facts.lastError->empty()) j["last_error"] = *facts.lastError;
    // What the player shows in place of the album line while a track is being
    // prepared or the output is waited for.
    if (s.loading) j["loading"] = *s.loading;
    return j;
}

}  // namespace quavel::APIRoutes
