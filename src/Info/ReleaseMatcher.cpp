/*
 * Rates release search hits against an album and pairs the album's files with the tracks of one
 * release. Scoring adds a track-count term and an album bonus to the service's own score. Matching
 * sorts the files, then runs three passes from the strongest evidence to the weakest: disc and
 * position backed by title or length, then title alone, then length alone. The passes share the
 * set of release tracks already given out, so a release track goes to at most one file and a later
 * pass works only with what the earlier ones left.
 */
#include "Info/ReleaseMatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "Info/InfoHelpers.h"
#include "Platform/Text.h"

namespace quavel::ReleaseMatcher {
namespace {

int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
    return a + b;
}

std::string fileStem(const std::string& path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // name.
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<double> lengthSeconds(const MBTrack& track) {
    if (track.length) return double(*track.length) / 1000.0;
    if (track.recording && track.recording->length) return double(*track.recording->length) / 1000.0;
    return std::nullopt;
}

struct Local {
    const Track* track;
    std::string title, stem;  // comparison forms
};

// The stem may carry a prefix such as a track number, so it only has to end with the release
// title. An empty title is refused first, because it would be a suffix of every stem.
bool titleOK(const Local& t, const MBTrack& remote) {
    const std::string b = norm(remote.title);
    if (b.empty()) return false;
    return t.title == b || (t.stem.size() >= b.size() && t.stem.compare(t.stem.size() - b.size(), b.size(), b) == 0);
}

bool lenOK(const Local& t, const MBTrack& remote) {
    const auto length = lengthSeconds(remote);
    return length && std::fabs(*length - t.track->duration) <= 3;
}

}  // namespace

std::string norm(std::string_view text) { return InfoHelpers::matchKey(text, true); }

// A hit scored 90 with 12 tracks against 10 local ones loses 16, and an album gains 5, which gives
// 79.
int score(const MBReleaseSummary& hit, int64_t localCount) {
    int64_t s = hit.score.value_or(50);
    if (hit.trackCount) {
        if (*hit.trackCount == localCount) {
            s = saturatingAdd(s, 40);
        } else {
            const int64_t a = *hit.trackCount, b = localCount;
            // A difference of 5 or more costs the full 40; computed without overflow.
            const bool far = (a > b) ? (b < 0 ? a > 4 + b : a - b > 4) : (a < 0 ? b > 4 + a : b - a > 4);
            s = saturatingAdd(s, far ? -40 : -8 * std::llabs(a - b));
        }
    }
    if (hit.releaseGroup && hit.releaseGroup->primaryType == std::optional<std::string>("Album")) s = saturatingAdd(s, 5);
    return int(std::clamp<int64_t>(s, 0, 150));
}

std::vector<TrackMatch> match(const std::vector<Track>& localTracks, const MBRelease& release) {
    const std::vector<MBRelease::Entry> remote = release.allTracks();
    std::vector<Local> local;
    for (const Track& t : localTracks) local.push_back({&t, norm(t.displayTitle()), norm(fileStem(t.path))});
    // Normalized paths are worked out once per file here, not inside every comparison of the sort.
    std::map<const Track*, std::string> nfcPath;
    for (const Local& l : local) nfcPath[l.track] = Text::nfc(l.track->path);
    std::stable_sort(local.begin(), local.end(), [&](const Local& a, const Local& b) {
        if (a.track->discNo != b.track->discNo) return a.track->discNo < b.track->discNo;
        if (a.track->trackNo != b.track->trackNo) return a.track->trackNo < b.track->trackNo;
        return nfcPath[a.track] < nfcPath[b.track];
    });

    std::set<size_t> taken;
    std::vector<std::optional<size_t>> given(local.size());
    const auto free = [&](size_t i) { return !taken.count(i); };

    for (size_t k = 0; k < local.size() && !remote.empty(); ++k) {
        const Track& t = *local[k].track;
        if (t.trackNo <= 0) continue;
        // A disc number of 0 counts as disc 1, so files without one can still match by position.
        const int64_t disc = std::max<int64_t>(t.discNo, 1);
        for (size_t i = 0; i < remote.size(); ++i) {
            if (!free(i) || remote[i].disc != disc || remote[i].track.position != std::optional<int64_t>(t.trackNo))
                continue;
            if (titleOK(local[k], remote[i].track) || lenOK(local[k], remote[i].track)) {
                given[k] = i;
                taken.insert(i);
            }
            // Only the first free track at this position is tried; if neither title nor length
            // agrees, the file is left to the later passes.
            break;
        }
    }
    for (size_t k = 0; k < local.size(); ++k) {
        if (given[k]) continue;
        for (size_t i = 0; i < remote.size(); ++i)
            if (free(i) && titleOK(local[k], remote[i].track)) {
                given[k] = i;
                taken.insert(i);
                break;
            }
    }
    for (size_t k = 0; k < local.size(); ++k) {
        if (given[k]) continue;
        std::vector<std::pair<double, size_t>> pairs;
        for (size_t i = 0; i < remote.size(); ++i)
            if (const auto length = lengthSeconds(remote[i].track); length && free(i))
                pairs.emplace_back(std::fabs(*length - local[k].track->duration), i);
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (pairs.empty() || pairs[0].first > 3) continue;
        // A lone candidate within 3 seconds is enough; otherwise the runner-up must be more than
        // 1.5 seconds worse. Differences of 0.5 and 1.8 leave the file unmatched, while 0.5 and
        // 2.1 match it.
        if (pairs.size() == 1 || pairs[1].first - pairs[0].first > 1.5) {
            given[k] = pairs[0].second;
            taken.insert(pairs[0].second);
        }
    }

    std::vector<TrackMatch> out;
    for (size_t k = 0; k < local.size(); ++k) {
        TrackMatch m{local[k].track->id, *local[k].track, std::nullopt};
        if (given[k]) m.remote = remote[*given[k]];
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace quavel::ReleaseMatcher
