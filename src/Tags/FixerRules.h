#pragma once
// The tag fixer's rules over MusicBrainz answers and the album's tracks:
// ranking the hits, the texts the sheet shows for a hit and a release, and
// which pairs of the preview are safe to write. Pure; any thread.

#include <optional>
#include <string>
#include <vector>

#include "Info/MBRecords.h"
#include "Info/ReleaseMatcher.h"

namespace quavel {

class Album;

namespace FixerRules {

// How far a paired length may be from the file's duration, in seconds.
constexpr double kSafeSeconds = 3.0;

// The release track's length, else its recording's, in seconds.
std::optional<double> knownLength(const MBRelease::Entry& entry);
// Paired, and the known length (if any) within 3 s of the file's duration.
bool isSafe(const TrackMatch& match);
int unsafeCount(const std::vector<TrackMatch>& matches);

// The first four characters of the release group's first date, else of the
// release's date; empty texts count as absent.
std::string releaseYear(const MBRelease& release);
// Year, country and genre, the present ones joined with " · ".
std::string factsLine(const MBRelease& release);
// The paired track's "2-5 Title" ("5 Title" on a single disc), or the
// translated "— sin pareja —".
std::string newTitle(const TrackMatch& match);

// A hit's details: year, country, formats and type, joined with " · ".
std::string hitDetails(const MBReleaseSummary& hit);
enum class Likelihood { doubtful, probable, veryProbable };
Likelihood likelihood(int score);
// Highest score first; equal scores keep the service's order.
std::vector<MBReleaseSummary> ranked(std::vector<MBReleaseSummary> hits, int64_t localCount);

// The artist to search for: the album's artist, or nothing for the unknown
// artist placeholder (in either language).
std::string artistQuery(const Album& album);

// The file name's extension is "flac" in any letter case.
bool isFlacPath(const std::string& path);
// The last path component, and the folder before it.
std::string fileName(const std::string& path);
std::string folderOf(const std::string& path);

}  // namespace FixerRules
}  // namespace quavel
