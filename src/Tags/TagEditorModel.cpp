/*
 * Holds an album's tags as loaded next to an editable copy and turns the difference into write
 * jobs. The constructor fills both copies with the same values, fallbacks included, so an
 * untouched model yields no changes. albumChanges() compares the album-wide fields, and jobs()
 * merges them with each row's own edits. save() is static and works from the jobs alone, so it
 * needs no access to the model while it blocks: it records a snapshot first, then writes file by
 * file.
 */
#include "Tags/TagEditorModel.h"

#include <algorithm>

#include "Records/Loc.h"
#include "Records/SystemErrorText.h"
#include "Tags/FixerRules.h"
#include "Tags/TagHistory.h"

namespace quavel {
namespace {

// Zero and negative numbers mean none and show as an empty field.
std::string number(int64_t n) { return n >= 1 ? std::to_string(n) : std::string(); }

std::string stem(const std::string& path) {
    const std::string name = FixerRules::fileName(path);
    const size_t dot = name.rfind('.');
    // "01 Song.flac" gives "01 Song". A name whose only dot comes first, such as ".flac", stays
    // whole rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

TagEditorModel::TagEditorModel(Album album) : album_(std::move(album)) {
    const auto& tracks = album_.tracks();
    const Track* first = tracks.empty() ? nullptr : &*tracks.begin();
    loadedFields_.title = album_.title();
    // Album artist and genre are taken from the first track for the whole album; without tracks
    // the album's own artist and an empty genre are used.
    loadedFields_.albumArtist = first && !first->albumArtist.empty() ? first->albumArtist : album_.artist();
    loadedFields_.year = number(album_.year());
    loadedFields_.genre = first ? first->genre : "";
    for (const Track& t : tracks) {
        TagEditorRow row;
        row.path = t.path;
        row.writable = FixerRules::isFlacPath(t.path);
        row.title = t.title.empty() ? stem(t.path) : t.title;
        row.artist = !t.artist.empty() ? t.artist : !t.albumArtist.empty() ? t.albumArtist : Loc::translate("Artista desconocido");
        row.trackNo = number(t.trackNo);
        row.discNo = number(t.discNo);
        original_.push_back(std::move(row));
    }
    // Both copies are made after the fallbacks are in place; otherwise a shown file name would
    // count as an edit and be written as a title.
    fields = loadedFields_;
    rows = original_;
}

int TagEditorModel::writableCount() const {
    return int(std::count_if(rows.begin(), rows.end(), [](const TagEditorRow& r) { return r.writable; }));
}

FLACWriter::TagChanges TagEditorModel::albumChanges() const {
    FLACWriter::TagChanges out;
    // A field the user cleared goes in as an empty text, which makes the writer remove that key.
    if (fields.title != loadedFields_.title) out["ALBUM"] = fields.title;
    if (fields.albumArtist != loadedFields_.albumArtist) out["ALBUMARTIST"] = fields.albumArtist;
    if (fields.year != loadedFields_.year) out["DATE"] = fields.year;
    if (fields.genre != loadedFields_.genre) out["GENRE"] = fields.genre;
    return out;
}

bool TagEditorModel::hasChanges() const { return !albumChanges().empty() || rows != original_; }

std::vector<TagEditJob> TagEditorModel::jobs() const {
    const FLACWriter::TagChanges common = albumChanges();
    std::vector<TagEditJob> out;
    // Rows are paired with their loaded state by index, so they must keep their order. The smaller
    // size guards against reading past the end, as rows is public.
    for (size_t i = 0; i < std::min(rows.size(), original_.size()); ++i) {
        const TagEditorRow& now = rows[i];
        const TagEditorRow& was = original_[i];
        if (!now.writable) continue;
        // Starting from a copy of the album-wide changes puts them into every writable file: a new
        // year alone gives one job per writable row, even if no row was edited.
        FLACWriter::TagChanges set = common;
        if (now.title != was.title) set["TITLE"] = now.title;
        if (now.artist != was.artist) set["ARTIST"] = now.artist;
        if (now.trackNo != was.trackNo) set["TRACKNUMBER"] = now.trackNo;
        if (now.discNo != was.discNo) set["DISCNUMBER"] = now.discNo;
        if (!set.empty()) out.push_back({now.path, std::move(set)});
    }
    return out;
}

TagEditOutcome TagEditorModel::save(const std::string& albumTitle, const std::vector<TagEditJob>& jobs,
                                    const std::function<void(double)>& progress) {
    TagEditOutcome out;
    std::vector<std::string> paths;
    for (const auto& job : jobs) paths.push_back(job.path);
    try {
        TagHistory::record("Edición", Loc::translate("Edición manual — %@", {albumTitle}), paths);
    } catch (const std::exception& e) {
        // Nothing has been written yet, so returning here leaves all files as they were.
        out.snapshotFailed = true;
        out.error = Loc::translate("No se pudo guardar la copia de las etiquetas; no se ha cambiado nada. (%@)", {SystemErrorText::of(e)});
        return out;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        try {
            FLACWriter::updateTags(jobs[i].path, jobs[i].set);
        } catch (const std::exception& e) {
            // A failed file does not stop the later ones; the error keeps the text of the last
            // failure.
            ++out.failed;
            out.error = FixerRules::fileName(jobs[i].path) + ": " + SystemErrorText::of(e);
        }
        // Failed jobs count as done too, so progress reaches 1.0 after the last one.
        if (progress) progress(double(i + 1) / double(jobs.size()));
    }
    return out;
}

}  // namespace quavel
