/*
 * Turns a MusicBrainz release and its track pairings into tag changes and carries them out on
 * disk. run() narrows the plan's matches with targets(), records a snapshot of those files, builds
 * a change set per file with tagSet() and hands it to FLACWriter, and saves the cover last. The
 * snapshot has to come first: when it fails, run() returns before any tag or cover is written.
 * After that a failure is counted and the loop goes on, so one bad file does not stop the rest.
 */
#include "Tags/FixerApply.h"

#include <algorithm>

#include "Records/Loc.h"
#include "Records/SystemErrorText.h"
#include "Tags/CoverFile.h"
#include "Tags/FixerRules.h"
#include "Tags/TagHistory.h"

namespace quavel {
namespace {

std::optional<std::string> credit(const std::optional<std::vector<MBArtistCredit>>& credits) {
    // An empty list is no credit: it must not wipe the artist.
    if (!credits || credits->empty()) return std::nullopt;
    return joined(*credits);
}

// Fewer than ten digits, at least one: this bound keeps std::stoll in trackNumber() from
// overflowing. "12" passes; "A1", "-3" and "" do not.
bool plainNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The track's number on its medium: its position, else its printed number
// when that is a plain integer, else its place on the medium.
std::optional<std::string> trackNumber(const MBRelease& release, const MBRelease::Entry& pair) {
    if (pair.track.position) return std::to_string(*pair.track.position);
    // The round trip through an integer drops leading zeros, so a printed "05" is written as "5".
    if (pair.track.number && plainNumber(*pair.track.number)) return std::to_string(std::stoll(*pair.track.number));
    // Counts the entries of the same disc up to this track. With discs 1, 1, 2, 2 in the list, the
    // fourth entry gets place 2, not 4.
    int place = 0;
    for (const auto& entry : release.allTracks()) {
        if (entry.disc != pair.disc) continue;
        ++place;
        if (entry.track.id == pair.track.id) return std::to_string(place);
    }
    // No entry of that disc has this track's id, so tagSet() leaves TRACKNUMBER out of its changes
    // altogether.
    return std::nullopt;
}

}  // namespace

std::string FixerOutcome::summary() const {
    std::vector<std::string> parts;
    if (written >= 1)
        parts.push_back(Loc::plural(written, "%@ pista etiquetada", "%@ pistas etiquetadas", {std::to_string(written)}));
    if (coverSaved) parts.push_back(Loc::translate("portada guardada"));
    if (failed >= 1) parts.push_back(Loc::translate("%@ con error", {std::to_string(failed)}));
    if (parts.empty()) return Loc::translate("Sin cambios");
    std::string out;
    // The separator goes before every part but the first, which is recognised by the still empty
    // result.
    for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
    return out;
}

namespace FixerApply {

std::vector<TrackMatch> targets(const std::vector<TrackMatch>& matches) {
    std::vector<TrackMatch> out;
    std::copy_if(matches.begin(), matches.end(), std::back_inserter(out), [](const TrackMatch& m) {
        // isSafe() refuses a match without a remote track, which is what lets tagSet() dereference
        // remote unchecked.
        return FixerRules::isSafe(m) && FixerRules::isFlacPath(m.local.path);
    });
    return out;
}

FLACWriter::TagChanges tagSet(const MBRelease& release, const TrackMatch& target) {
    // Precondition: the target is paired. run() passes only what targets() kept.
    const MBRelease::Entry& pair = *target.remote;
    const MBTrack& track = pair.track;
    int64_t discSize = 0;
    // TRACKTOTAL is the size of this track's disc, not of the release: on a release with discs of
    // 10 and 12 tracks, a track of the second gets 12.
    for (const auto& entry : release.allTracks())
        if (entry.disc == pair.disc) ++discSize;
    const auto releaseCredit = credit(release.artistCredit);
    FLACWriter::TagChanges set{
        {"TITLE", track.title},
        {"ARTIST", credit(track.artistCredit) ? credit(track.artistCredit) : releaseCredit},
        {"ALBUM", release.title},
        {"ALBUMARTIST", releaseCredit},
        {"TRACKTOTAL", std::to_string(discSize)},
        {"DISCNUMBER", std::to_string(pair.disc)},
        {"DISCTOTAL", std::to_string(pair.discTotal)},
        {"MUSICBRAINZ_ALBUMID", release.id},
        {"MUSICBRAINZ_RELEASETRACKID", track.id},
        {"MUSICBRAINZ_TRACKID", track.recording ? std::optional(track.recording->id) : std::nullopt},
    };
    // Without a number of its own the file keeps its TRACKNUMBER.
    if (const auto number = trackNumber(release, pair)) set["TRACKNUMBER"] = *number;
    // DATE and GENRE are added only when there is something to write. A key left out of the map
    // keeps its current comment, while a key present without a value would remove it.
    if (const std::string year = FixerRules::releaseYear(release); !year.empty()) set["DATE"] = year;
    // The release's genre only fills a gap; a genre the local record already has wins.
    if (const auto genre = release.genre(); genre && target.local.genre.empty()) set["GENRE"] = *genre;
    return set;
}

FixerOutcome run(const FixerPlan& plan, const std::function<void(double)>& progress) {
    FixerOutcome out;
    if (plan.writeTags) {
        const std::vector<TrackMatch> files = targets(plan.matches);
        std::vector<std::string> paths;
        for (const auto& t : files) paths.push_back(t.local.path);
        try {
            TagHistory::record("MusicBrainz",
                               plan.albumTitle + " — " + plan.albumArtist + " → " + plan.release.title, paths);
        } catch (const std::exception& e) {
            // Returning here also skips the cover, so the message that nothing was changed holds.
            out.snapshotFailed = true;
            out.error = Loc::translate("No se pudo guardar la copia de las etiquetas; no se ha cambiado nada. (%@)", {SystemErrorText::of(e)});
            return out;
        }
        for (size_t i = 0; i < files.size(); ++i) {
            try {
                FLACWriter::updateTags(files[i].local.path, tagSet(plan.release, files[i]));
                ++out.written;
            } catch (const std::exception& e) {
                // The error text names the file and replaces that of an earlier failure, while the
                // count keeps them all.
                ++out.failed;
                out.error = FixerRules::fileName(files[i].local.path) + ": " + SystemErrorText::of(e);
            }
            if (progress) progress(double(i + 1) / double(std::max<size_t>(files.size(), 1)));
        }
    }
    // Independent of the tag loop: the cover is saved even if tags were not asked for or some
    // files failed. CoverFile::save gives back an error text on failure and nothing on success.
    if (plan.saveCover && plan.coverData && plan.folder) {
        if (auto failure = CoverFile::save(*plan.folder, *plan.coverData))
            out.error = std::move(failure);
        else
            out.coverSaved = true;
    }
    return out;
}

}  // namespace FixerApply
}  // namespace quavel
