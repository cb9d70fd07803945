#pragma once
// The tag fixer's apply step, without its view: a snapshot of the current
// tags, then MusicBrainz tags written into the album's FLAC files whose
// pairing with the release is safe, one after another, then the cover.
// Everything a run needs is copied into its plan when it starts, so a
// choice made in the sheet meanwhile cannot mix into it.
//
// run() blocks; call it off the main thread. The caller re-reads the album
// in the library afterwards.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Info/MBRecords.h"
#include "Info/ReleaseMatcher.h"
#include "Tags/FLACWriter.h"

namespace quavel {

struct FixerPlan {
    MBRelease release;
    std::vector<TrackMatch> matches;  // every match, in table order
    bool writeTags = true;
    bool saveCover = true;
    std::optional<std::string> coverData;
    std::optional<std::string> folder;  // the album's folder
    std::string albumTitle;
    std::string albumArtist;
};

struct FixerOutcome {
    bool snapshotFailed = false;  // nothing at all was changed
    int written = 0;
    int failed = 0;
    bool coverSaved = false;
    std::optional<std::string> error;  // the last failure's text
    // "12 pistas etiquetadas · portada guardada", or "Sin cambios"; translated.
    std::string summary() const;
};

namespace FixerApply {

// The safe matches whose file is FLAC, in match order.
std::vector<TrackMatch> targets(const std::vector<TrackMatch>& matches);

// The tags written into one target's file. A key with no value is removed.
FLACWriter::TagChanges tagSet(const MBRelease& release, const TrackMatch& target);

// Carries out the plan; progress gets the fraction of target files done.
FixerOutcome run(const FixerPlan& plan, const std::function<void(double)>& progress = {});

}  // namespace FixerApply
}  // namespace quavel
