/*
 * Works out the texts shown for a track and its quality score, compares and hashes tracks, and
 * converts them to and from JSON. Decoding runs through small typed readers that throw
 * TrackDecodeError with the key at the first value that does not fit; only the two gains may be
 * absent. encode and decode are templates, so ordered and plain JSON follow the same rules. A new
 * field belongs in decode, encode, operator== and hash alike, or it gets lost in a round trip or
 * ignored in comparisons.
 */
#include "Records/Track.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Records/CanonicalText.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Platform/PathText.h"

namespace quavel {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Path components the way the library names files and folders: trailing
// slashes do not make an empty last component.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The size test stops at one character, so "///" becomes "/" and not an empty path.
    return path;
}

// "/Music/Blue/" gives "Blue". The result is a view into the caller's text, so it must be copied
// if it is to outlive the path.
std::string_view lastComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    // The root is its own name; the code below would return an empty text for it.
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentPath(std::string_view path) {
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    // A bare file name has no parent, and the result is empty.
    if (slash == std::string_view::npos) return {};
    // The parent of "/a.flac" is "/", so the slash is kept here, while it is dropped from deeper
    // paths.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string_view withoutExtension(std::string_view name) {
    // Only the last dot counts: "live.2020.flac" becomes "live.2020".
    const size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Overflowing scores saturate instead of wrapping (no real file gets there).
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // A sum can overflow only when both operands have the same sign, so the sign of a tells which
    // limit to return.
    return __builtin_add_overflow(a, b, &r) ? (a < 0 ? std::numeric_limits<int64_t>::min() : kMax) : r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    // Operands of different sign overflow downwards, equal signs upwards; zero never overflows, so
    // the sign tests need no case for it.
    return __builtin_mul_overflow(a, b, &r) ? (((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : kMax) : r;
}

size_t hashDouble(double v) { return std::hash<double>{}(v == 0 ? 0.0 : v); }  // -0 == 0

size_t hashGain(const std::optional<double>& gain) {
    // Starting from has_value keeps a missing gain (0) distinct from a gain of 0.0, which starts
    // at 1 and mixes in the number.
    size_t h = gain.has_value();
    if (gain) canonical::combine(h, hashDouble(*gain));
    return h;
}

template <class J>
const J& required(const J& json, const char* key) {
    auto it = json.find(key);
    // Missing and null are told apart only in the message; both are errors for the keys read
    // through here.
    if (it == json.end()) throw TrackDecodeError(key, "missing");
    if (it->is_null()) throw TrackDecodeError(key, "null");
    return *it;
}

template <class J>
int64_t integerField(const J& json, const char* key) {
    const J& v = required(json, key);
    // In nlohmann JSON is_number_integer is also true for unsigned values, so those are excluded
    // here and get their own range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.template get<int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.template get<uint64_t>();
        // Compared as unsigned, before the cast, so that a value above the int64_t maximum throws
        // instead of turning negative.
        if (u <= static_cast<uint64_t>(kMax)) return static_cast<int64_t>(u);
        throw TrackDecodeError(key, "integer out of range");
    }
    if (v.is_number_float()) {
        // A whole number written with a decimal point is still an integer.
        const double d = v.template get<double>();
        // The range is tested before the cast because converting an out-of-range double is
        // undefined. -2^63 fits int64_t and is allowed, 2^63 does not and is excluded. 44100.0
        // reads as 44100, while 44100.5 throws.
        if (std::isfinite(d) && d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
        throw TrackDecodeError(key, "not an integer");
    }
    throw TrackDecodeError(key, "not an integer");
}

template <class J>
double doubleField(const J& json, const char* key) {
    const J& v = required(json, key);
    if (!v.is_number()) throw TrackDecodeError(key, "not a number");
    return v.template get<double>();
}

template <class J>
std::string textField(const J& json, const char* key) {
    const J& v = required(json, key);
    if (!v.is_string()) throw TrackDecodeError(key, "not a string");
    return v.template get<std::string>();
}

template <class J>
bool boolField(const J& json, const char* key) {
    const J& v = required(json, key);
    if (!v.is_boolean()) throw TrackDecodeError(key, "not a Boolean");
    return v.template get<bool>();
}

template <class J>
std::optional<double> gainField(const J& json, const char* key) {
    auto it = json.find(key);
    // Does not use required, since a track without a gain is valid: missing and null both give
    // nullopt. A value of the wrong type still throws.
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw TrackDecodeError(key, "not a number");
    return it->template get<double>();
}

template <class J>
Track decode(const J& json) {
    // The empty key makes the exception use the message alone, without the "track key" prefix.
    if (!json.is_object()) throw TrackDecodeError("", "a track is not a JSON object");
    Track t;
    t.id = integerField(json, "id");
    // Undoes the toText of encode; the two calls have to stay a pair.
    t.path = PathText::fromText(textField(json, "path"));
    t.mtime = doubleField(json, "mtime");
    t.size = integerField(json, "size");
    t.title = textField(json, "title");
    t.artist = textField(json, "artist");
    t.album = textField(json, "album");
    t.albumArtist = textField(json, "albumArtist");
    t.genre = textField(json, "genre");
    t.year = integerField(json, "year");
    t.trackNo = integerField(json, "trackNo");
    t.discNo = integerField(json, "discNo");
    t.duration = doubleField(json, "duration");
    t.codec = textField(json, "codec");
    t.sampleRate = integerField(json, "sampleRate");
    t.bitDepth = integerField(json, "bitDepth");
    t.channels = integerField(json, "channels");
    t.bitrate = integerField(json, "bitrate");
    t.isDSD = boolField(json, "isDSD");
    t.lossless = boolField(json, "lossless");
    t.rgTrack = gainField(json, "rgTrack");
    t.rgAlbum = gainField(json, "rgAlbum");
    t.hasArt = boolField(json, "hasArt");
    t.addedAt = doubleField(json, "addedAt");
    return t;
}

}  // namespace

// The base class is initialised before key_, so key is still intact while the message is built and
// is moved from only afterwards.
TrackDecodeError::TrackDecodeError(std::string key, const std::string& message)
    : RecordDecodeError(key.empty() ? message : "track key \"" + key + "\": " + message), key_(std::move(key)) {}

std::string Track::displayTitle() const {
    if (!title.empty()) return title;
    // An untitled "/Music/01 Intro.flac" shows as "01 Intro".
    return std::string(withoutExtension(lastComponent(path)));
}

std::string Track::displayArtist() const {
    if (!artist.empty()) return artist;
    if (!albumArtist.empty()) return albumArtist;
    return Loc::translate("Artista desconocido");
}

std::string Track::displayAlbum() const {
    if (!album.empty()) return album;
    // Falls back on the folder: "/Music/Blue/01.flac" gives "Blue", and a path without any slash
    // gives an empty text.
    return std::string(lastComponent(parentPath(path)));
}

// Prefers the album artist, the reverse of displayArtist: with artist "A" and album artist "B"
// this returns "B" and displayArtist "A".
std::string Track::effectiveAlbumArtist() const {
    if (!albumArtist.empty()) return albumArtist;
    if (!artist.empty()) return artist;
    return Loc::translate("Artista desconocido");
}

std::string Track::formatLabel() const {
    if (isDSD) return FormatText::dsdName(sampleRate);
    if (lossless) {
        std::string label = codec + " ";
        // Without a known depth the slash goes too, leaving just the codec and the rate.
        if (bitDepth >= 1) label += FormatText::decimal(bitDepth) + "/";
        return label + FormatText::kHzNumber(static_cast<double>(sampleRate));
    }
    if (bitrate < 1) return codec;
    return codec + " " + FormatText::decimal(bitrate);
}

// Large offsets keep the three classes apart for ordinary files. DSD at 2822400 Hz scores 2822 +
// 10000000 = 10002822, lossless 24 bits at 96000 Hz scores 24 * 960 + 1000000 = 1023040, and a
// lossy file scores just its bitrate.
int64_t Track::qualityScore() const {
    if (isDSD) return saturatingAdd(sampleRate / 1000, 10'000'000);
    // Depths below 16, including an unknown 0, count as 16, so 44100 Hz without a depth scores 16
    // * 441 + 1000000 = 1007056.
    if (lossless) return saturatingAdd(saturatingMul(std::max<int64_t>(bitDepth, 16), sampleRate / 100), 1'000'000);
    return bitrate;
}

// Texts go through canonical::equal, so hash has to use canonical::hash for the same fields. Two
// gains match when both are absent or both hold the same number.
bool Track::operator==(const Track& o) const {
    return id == o.id && canonical::equal(path, o.path) && mtime == o.mtime && size == o.size &&
           canonical::equal(title, o.title) && canonical::equal(artist, o.artist) &&
           canonical::equal(album, o.album) && canonical::equal(albumArtist, o.albumArtist) &&
           canonical::equal(genre, o.genre) && year == o.year && trackNo == o.trackNo && discNo == o.discNo &&
           duration == o.duration && canonical::equal(codec, o.codec) && sampleRate == o.sampleRate &&
           bitDepth == o.bitDepth && channels == o.channels && bitrate == o.bitrate && isDSD == o.isDSD &&
           lossless == o.lossless && rgTrack == o.rgTrack && rgAlbum == o.rgAlbum && hasArt == o.hasArt &&
           addedAt == o.addedAt;
}

size_t Track::hash() const {
    size_t h = 0;
    // The braced list needs elements of one type, hence the size_t casts around the flags. The
    // fields are those of operator==; one hashed here but not compared there could give equal
    // tracks different hashes.
    for (size_t v : {std::hash<int64_t>{}(id), canonical::hash(path), hashDouble(mtime), std::hash<int64_t>{}(size),
                     canonical::hash(title), canonical::hash(artist), canonical::hash(album),
                     canonical::hash(albumArtist), canonical::hash(genre), std::hash<int64_t>{}(year),
                     std::hash<int64_t>{}(trackNo), std::hash<int64_t>{}(discNo), hashDouble(duration),
                     canonical::hash(codec), std::hash<int64_t>{}(sampleRate), std::hash<int64_t>{}(bitDepth),
                     std::hash<int64_t>{}(channels), std::hash<int64_t>{}(bitrate), size_t(isDSD), size_t(lossless),
                     hashGain(rgTrack), hashGain(rgAlbum), size_t(hasArt), hashDouble(addedAt)})
        canonical::combine(h, v);
    return h;
}

namespace {
template <class J>
J encode(const Track& t) {
    // The assignment order is the key order in ordered_json; plain json sorts by key.
    J j = J::object();
    j["id"] = t.id;
    j["path"] = PathText::toText(t.path);
    j["mtime"] = t.mtime;
    j["size"] = t.size;
    j["title"] = t.title;
    j["artist"] = t.artist;
    j["album"] = t.album;
    j["albumArtist"] = t.albumArtist;
    j["genre"] = t.genre;
    j["year"] = t.year;
    j["trackNo"] = t.trackNo;
    j["discNo"] = t.discNo;
    j["duration"] = t.duration;
    j["codec"] = t.codec;
    j["sampleRate"] = t.sampleRate;
    j["bitDepth"] = t.bitDepth;
    j["channels"] = t.channels;
    j["bitrate"] = t.bitrate;
    j["isDSD"] = t.isDSD;
    j["lossless"] = t.lossless;
    // An absent gain leaves its key out instead of writing null, and gainField reads the missing
    // key back as absent.
    if (t.rgTrack) j["rgTrack"] = *t.rgTrack;
    if (t.rgAlbum) j["rgAlbum"] = *t.rgAlbum;
    j["hasArt"] = t.hasArt;
    j["addedAt"] = t.addedAt;
    return j;
}
}  // namespace

nlohmann::ordered_json trackToJson(const Track& track) { return encode<nlohmann::ordered_json>(track); }

Track trackFromJson(const nlohmann::json& json) { return decode(json); }
Track trackFromJson(const nlohmann::ordered_json& json) { return decode(json); }

void to_json(nlohmann::ordered_json& json, const Track& track) { json = trackToJson(track); }
void to_json(nlohmann::json& json, const Track& track) { json = encode<nlohmann::json>(track); }
// decode builds a separate Track, so when it throws the target keeps its old contents.
void from_json(const nlohmann::json& json, Track& track) { track = decode(json); }
void from_json(const nlohmann::ordered_json& json, Track& track) { track = decode(json); }

}  // namespace quavel
