/*
 * Turns parsed MusicBrainz JSON into the record types and derives display values from them.
 * decodeSearchResponse and decodeRelease are the entry points; both build on the small decoders of
 * the anonymous namespace, which use optList for nested arrays. Nothing here catches what a
 * decoder throws, so a caller gets a complete result or none. The records' own methods work on
 * decoded data alone and have fallbacks for absent optional parts.
 */
#include "Info/MBRecords.h"

#include <map>

#include "Info/InfoHelpers.h"
#include "Info/InfoJson.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

using namespace InfoJson;

// An absent list stays nullopt while an empty array gives an empty vector, so callers can tell
// them apart. A throw for one item drops the whole list.
template <class T, class F>
std::optional<std::vector<T>> optList(const Json& json, const char* key, F decode) {
    const Json* list = optArray(json, key);
    if (!list) return std::nullopt;
    std::vector<T> out;
    out.reserve(list->size());
    for (const Json& item : *list) out.push_back(decode(object(item, key)));
    return out;
}

MBArtistCredit artistCredit(const Json& j) { return {string(j, "name"), optString(j, "joinphrase")}; }
MBGenre genre(const Json& j) { return {string(j, "name"), optInteger(j, "count")}; }

std::optional<MBReleaseGroup> releaseGroup(const Json& json) {
    const Json* g = optObject(json, "release-group");
    if (!g) return std::nullopt;
    return MBReleaseGroup{optString(*g, "primary-type"), optString(*g, "first-release-date"),
                          optList<MBGenre>(*g, "genres", genre)};
}

// The values fill the struct in the order its fields are declared. Neighbours such as date and
// country share a type, so a swap would compile unnoticed.
MBReleaseSummary summary(const Json& j) {
    return {string(j, "id"),
            optInteger(j, "score"),
            string(j, "title"),
            optString(j, "date"),
            optString(j, "country"),
            optInteger(j, "track-count"),
            optList<MBArtistCredit>(j, "artist-credit", artistCredit),
            releaseGroup(j),
            optList<MBMediumSummary>(j, "media", [](const Json& m) {
                return MBMediumSummary{optString(m, "format"), optInteger(m, "track-count")};
            })};
}

MBTrack track(const Json& j) {
    std::optional<MBRecording> recording;
    if (const Json* r = optObject(j, "recording")) recording = MBRecording{string(*r, "id"), optInteger(*r, "length")};
    return {string(j, "id"),
            optInteger(j, "position"),
            optString(j, "number"),
            string(j, "title"),
            optInteger(j, "length"),
            optList<MBArtistCredit>(j, "artist-credit", artistCredit),
            std::move(recording)};
}

}  // namespace

std::string joined(const std::vector<MBArtistCredit>& credits) {
    std::string out;
    for (const auto& c : credits) out += c.name + c.joinphrase.value_or("");
    return out;
}

std::string MBReleaseSummary::formats() const {
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    // A format joins the order when its old count is 0. Media CD, DVD, CD give counts of 2 and 1
    // in the order CD, DVD, hence "2×CD + DVD". Media without a format are left out.
    for (const auto& m : media.value_or(std::vector<MBMediumSummary>{}))
        if (m.format && counts[*m.format]++ == 0) order.push_back(*m.format);
    std::string out;
    for (const auto& format : order) {
        if (!out.empty()) out += " + ";
        out += counts[format] > 1 ? std::to_string(counts[format]) + "×" + format : format;
    }
    return out;
}

std::vector<MBRelease::Entry> MBRelease::allTracks() const {
    std::vector<Entry> out;
    if (!media) return out;
    // Counts media without tracks too, and the fallback below uses the index in the full list:
    // with three media, no positions and no tracks on the second, the third's tracks get disc 3 of
    // 3.
    const auto total = int64_t(media->size());
    for (size_t i = 0; i < media->size(); ++i) {
        const MBMedium& medium = (*media)[i];
        if (!medium.tracks) continue;
        for (const MBTrack& t : *medium.tracks) out.push_back({medium.position.value_or(int64_t(i) + 1), total, t});
    }
    return out;
}

std::optional<std::string> MBRelease::genre() const {
    std::vector<MBGenre> candidates = genres.value_or(std::vector<MBGenre>{});
    if (releaseGroup && releaseGroup->genres)
        candidates.insert(candidates.end(), releaseGroup->genres->begin(), releaseGroup->genres->end());
    if (candidates.empty()) return std::nullopt;
    const MBGenre* pick = &candidates.front();
    // Only a strictly greater count replaces the pick, so the earliest wins a tie and the
    // release's own genres beat equal ones of the group. A missing count is taken as 0.
    for (const MBGenre& g : candidates)
        if (g.count.value_or(0) > pick->count.value_or(0)) pick = &g;
    std::string out;
    size_t i = 0;
    const std::string& name = pick->name;
    // Splits on runs of spaces and joins with single ones. In " hard  rock " the words span 1 to 5
    // and 7 to 11; the trailing space then leaves i and end both at 12, so no empty word is added.
    while (i < name.size()) {
        while (i < name.size() && name[i] == ' ') ++i;
        const size_t end = std::min(name.find(' ', i), name.size());
        if (end > i) {
            if (!out.empty()) out += ' ';
            out += InfoHelpers::capitalizeFirst(std::string_view(name).substr(i, end - i));
        }
        i = end;
    }
    return out;
}

std::vector<MBReleaseSummary> decodeSearchResponse(const Json& json) {
    // Called for its check alone: a top level that is not an object throws here.
    object(json, "search");
    std::vector<MBReleaseSummary> out;
    for (const Json& item : array(json, "releases")) out.push_back(summary(object(item, "release")));
    return out;
}

MBRelease decodeRelease(const Json& j) {
    object(j, "release");
    return {string(j, "id"),
            string(j, "title"),
            optString(j, "date"),
            optString(j, "country"),
            optList<MBArtistCredit>(j, "artist-credit", artistCredit),
            releaseGroup(j),
            optList<MBGenre>(j, "genres", genre),
            optList<MBMedium>(j, "media", [](const Json& m) {
                return MBMedium{optInteger(m, "position"), optString(m, "format"),
                                optList<MBTrack>(m, "tracks", track)};
            })};
}

std::string MBError::errorDescription() const {
    switch (kind_) {
    case Kind::http:
        return Loc::translate("MusicBrainz respondió con el código %@. Prueba de nuevo en unos segundos.",
                              {std::to_string(status_)});
    case Kind::network: return Loc::translate("No hay conexión con MusicBrainz: %@", {detail_});
    case Kind::tooLarge: return Loc::translate("La respuesta de MusicBrainz es demasiado grande; no se ha leído.");
    case Kind::noCover: return Loc::translate("Ese disco no tiene portada en Cover Art Archive.");
    }
    return {};
}

}  // namespace quavel
