/*
 * Stateless decisions and texts for matching an album against MusicBrainz. Search hits are ordered
 * by ranked() and described by hitDetails(), and a chosen release is described by factsLine() and
 * newTitle(). isSafe() compares a pair's lengths through knownLength(), and isFlacPath() looks at
 * a file's extension; together they decide what may be written. The path helpers work on the text
 * alone and do not touch the disk.
 */
#include "Tags/FixerRules.h"

#include <algorithm>
#include <cmath>

#include "Records/Album.h"
#include "Records/Loc.h"

namespace quavel::FixerRules {
namespace {

std::string joinPresent(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

// "1997-05-12" gives "1997"; a shorter text comes back whole, since substr stops at the end.
std::string firstFour(const std::optional<std::string>& text) { return text ? text->substr(0, 4) : std::string(); }

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::optional<double> knownLength(const MBRelease::Entry& entry) {
    // The lengths are in milliseconds, the file's duration in seconds: 215000 becomes 215.0.
    if (entry.track.length) return double(*entry.track.length) / 1000.0;
    if (entry.track.recording && entry.track.recording->length) return double(*entry.track.recording->length) / 1000.0;
    return std::nullopt;
}

bool isSafe(const TrackMatch& match) {
    if (!match.remote) return false;
    const auto length = knownLength(*match.remote);
    // An unknown length counts as safe, as there is nothing to contradict the pairing. The limit
    // is inclusive: 200.0 against 203.0 passes, against 203.5 it does not.
    return !length || std::fabs(*length - match.local.duration) <= kSafeSeconds;
}

int unsafeCount(const std::vector<TrackMatch>& matches) {
    return int(std::count_if(matches.begin(), matches.end(), [](const TrackMatch& m) { return !isSafe(m); }));
}

std::string releaseYear(const MBRelease& release) {
    if (release.releaseGroup && present(release.releaseGroup->firstReleaseDate))
        return firstFour(release.releaseGroup->firstReleaseDate);
    if (present(release.date)) return firstFour(release.date);
    return {};
}

std::string factsLine(const MBRelease& release) {
    return joinPresent({releaseYear(release), release.country.value_or(""), release.genre().value_or("")});
}

std::string newTitle(const TrackMatch& match) {
    if (!match.remote) return Loc::translate("— sin pareja —");
    const auto& r = *match.remote;
    // Either condition is enough, so a track on disc 2 keeps its prefix even if the disc total
    // says 1.
    const std::string prefix = (r.disc >= 2 || r.discTotal >= 2) ? std::to_string(r.disc) + "-" : "";
    return prefix + r.track.number.value_or("") + " " + r.track.title;
}

std::string hitDetails(const MBReleaseSummary& hit) {
    const bool groupDate = hit.releaseGroup && present(hit.releaseGroup->firstReleaseDate);
    const std::string year = groupDate ? firstFour(hit.releaseGroup->firstReleaseDate) : firstFour(hit.date);
    const std::string type = hit.releaseGroup ? hit.releaseGroup->primaryType.value_or("") : "";
    return joinPresent({year, hit.country.value_or(""), hit.formats(), type});
}

Likelihood likelihood(int score) {
    // Tested from the top down: 120 is very probable, 119 and 90 are probable, 89 is doubtful.
    if (score >= 120) return Likelihood::veryProbable;
    if (score >= 90) return Likelihood::probable;
    return Likelihood::doubtful;
}

std::vector<MBReleaseSummary> ranked(std::vector<MBReleaseSummary> hits, int64_t localCount) {
    // Sorting pairs of score and index computes each score once and leaves the hits in place until
    // the order is settled.
    std::vector<std::pair<int, size_t>> order;
    for (size_t i = 0; i < hits.size(); ++i) order.emplace_back(ReleaseMatcher::score(hits[i], localCount), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<MBReleaseSummary> out;
    // Each index occurs once in the order, so no hit is read after it was moved from.
    for (const auto& [score, i] : order) out.push_back(std::move(hits[i]));
    return out;
}

std::string artistQuery(const Album& album) {
    const std::string& artist = album.artist();
    // The placeholder may be stored untranslated or in the current language. The empty result
    // tells the caller to search without an artist.
    if (artist == "Artista desconocido" || artist == Loc::translate("Artista desconocido")) return {};
    return artist;
}

bool isFlacPath(const std::string& path) {
    const std::string name = fileName(path);
    // Searching the file name alone keeps a dot in a folder out of it: "/a.flac/song" has no
    // extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which bytes of a UTF-8 name can be
    // where char is signed; hence the unsigned parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "flac";
}

std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A file directly under the root has folder "/", not an empty text, which stands for a path
    // without a slash.
    return slash == std::string::npos ? std::string() : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace quavel::FixerRules
