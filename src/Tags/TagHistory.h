#pragma once
// The tag history: before any change to the tags of FLAC files, the files'
// current comments are saved as one snapshot, a JSON file in the support
// folder's "tag-history" folder, so every change can be undone. Snapshots
// are only ever added: a restore and a clear record one of their own first.
//
// Synchronous and blocking; record, restore and clear run off the main
// thread. No state beyond the folder.

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tags/TagSnapshot.h"

namespace quavel {

class Clock;

// A request the history refuses; the message is translated.
class TagHistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace TagHistory {

// The folder, created (with its parents) on every call; a failure to create
// it shows in the calls that write.
std::string dir();

// Saves the current comments of the FLAC files among paths (extension
// "flac", any case; others skipped) as a new snapshot. Throws the writer's
// error for a file that cannot be read, or SystemError when the snapshot
// cannot be written; nothing is saved then. A snapshot never replaces
// another: an id already taken is drawn anew.
TagSnapshot record(const std::string& source, const std::string& title, const std::vector<std::string>& paths,
                   const Clock& clock);
TagSnapshot record(const std::string& source, const std::string& title, const std::vector<std::string>& paths);

// Every readable snapshot, newest first (ties: the later id first). A file
// in the folder that is not a snapshot is moved aside (name.bad-<time>).
std::vector<TagSnapshot> all();

// The snapshots, newest first, that name at least one of paths, compared in
// canonical composed form (NFC).
std::vector<TagSnapshot> entries(const std::set<std::string>& paths);

// Which files a restore may write: the library's own, say. Every file must
// also be an absolute path to an existing regular ".flac" file.
using PathFilter = std::function<bool(const std::string& path)>;

// Records the current tags of the snapshot's files that may be written
// (source "Restaurar"), then writes each one's saved comments back in full.
// Returns the paths written. Throws TagHistoryError when no file may be
// written, else the first error met (earlier files stay written).
std::vector<std::string> restore(const TagSnapshot& snapshot, const PathFilter& allowed = {});

// Records the FLAC files among paths (source "Borrar etiquetas"), then
// empties their comments. Throws TagHistoryError when there is no FLAC file.
void clear(const std::vector<std::string>& paths, const std::string& title);

// Stores a snapshot file made elsewhere. Throws TagHistoryError when it is
// not a snapshot, has no file, or its id cannot serve as a file name; the
// system's error when it cannot be read or stored. The same snapshot stored
// again changes nothing; a different one under a taken id gets a new id, so
// an import never replaces a snapshot.
TagSnapshot importFile(const std::string& path);

// The largest snapshot file imported.
constexpr size_t kMaxImportBytes = 64 * 1024 * 1024;

}  // namespace TagHistory
}  // namespace quavel
