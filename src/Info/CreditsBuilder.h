#pragma once
// The pure steps of the album credits: which release of a release group fits
// the library album, and who is credited for what on it, gathered from the
// release's artist relations and those of its recordings and works in one
// pass. Any thread.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Info/AlbumCredits.h"
#include "Platform/Json.h"

namespace quavel::CreditsBuilder {

// The total of the media's integer "track-count"s.
int64_t count(const Json& release);
// The release closest to trackCount, official first, earliest first (stable);
// nullptr when the answer lists none.
const Json* chooseRelease(const Json& browseAnswer, int64_t trackCount);
// A relation's role group and label, or nullopt. Both are kept as the keys of
// the interface's texts, whatever the language, so that stored credits read
// in the language of the session that shows them (see shown()).
std::optional<std::pair<std::string, std::string>> role(const Json& relation);
// Lower-case English instrument and voice names to their labels (59 entries).
const std::map<std::string, std::string>& instruments();
// A MusicBrainz instrument or voice name as the session reads it ("bass
// guitar" → "bajo" in Spanish); a name without a label stays as it is.
std::string instrumentName(const std::string& name);
// A group or role label as the session reads it: each of its comma-joined
// parts translated ("guitarra, bajo" → "guitar, bass"; a name MusicBrainz
// gave that has no entry stays as it is).
std::string shown(const std::string& label);
// The credits of a looked-up release, sorted for display; empty when none.
std::vector<Credit> gather(const Json& release);

}  // namespace quavel::CreditsBuilder
