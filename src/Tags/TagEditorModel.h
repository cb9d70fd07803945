#pragma once
// The album tag editor without its widgets: the fields and rows as loaded
// from the library's records, the edits, and what saving must write. Only
// what differs from the loaded values is written, so the fallbacks the
// fields show (a file name for a missing title, "Artista desconocido") are
// never written unless the user edits them. The save itself (snapshot, then
// one file after another) blocks and runs off the main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/Album.h"
#include "Tags/FLACWriter.h"

namespace quavel {

struct TagEditorRow {
    std::string path;
    bool writable = false;  // a FLAC file
    std::string title;
    std::string artist;
    std::string trackNo;  // "" for none
    std::string discNo;
    bool operator==(const TagEditorRow&) const = default;
};

struct TagEditorFields {
    std::string title;
    std::string albumArtist;
    std::string year;
    std::string genre;
    bool operator==(const TagEditorFields&) const = default;
};

struct TagEditJob {
    std::string path;
    FLACWriter::TagChanges set;
};

struct TagEditOutcome {
    bool snapshotFailed = false;  // nothing was written
    int failed = 0;
    std::optional<std::string> error;  // shown under the rows
};

class TagEditorModel {
public:
    explicit TagEditorModel(Album album);

    const Album& album() const { return album_; }
    const TagEditorFields& loadedFields() const { return loadedFields_; }
    const std::vector<TagEditorRow>& original() const { return original_; }

    TagEditorFields fields;
    std::vector<TagEditorRow> rows;

    int writableCount() const;
    // The album-wide fields that differ from their loaded values.
    FLACWriter::TagChanges albumChanges() const;
    bool hasChanges() const;
    // One job per writable file with something to write, in row order.
    std::vector<TagEditJob> jobs() const;

    // Records a snapshot ("Edición") of the jobs' files, then writes them one
    // after another; progress gets the fraction of jobs done. Blocks.
    static TagEditOutcome save(const std::string& albumTitle, const std::vector<TagEditJob>& jobs,
                               const std::function<void(double)>& progress = {});

private:
    Album album_;
    TagEditorFields loadedFields_;
    std::vector<TagEditorRow> original_;
};

}  // namespace quavel
