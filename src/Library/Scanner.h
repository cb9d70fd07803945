#pragma once
// Brings the library database in line with the audio files in the library
// folders: walks them, leaves alone files still being written and files that
// did not change, reads new and changed files without their pictures, writes
// them in batches and deletes the rows of files that have gone, never those
// of folders (or subfolders) that could not be walked completely. A file that
// makes no track is remembered in FailedFiles beside the database and is not
// read again until it changes (or a forced scan); a row whose file no longer
// makes a track is deleted.
//
// Blocking file-system and database work: call it on a background thread.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

class Clock;
class LibraryDB;

namespace Scanner {

// A file modified less than this long before the scan is left for later.
constexpr double kSettleAge = 5.0;
// Stored and current modification times closer than this (same size) mean unchanged.
constexpr double kUnchangedTolerance = 0.5;
constexpr size_t kWalkProgressStep = 500;
constexpr size_t kBatchSize = 300;
constexpr size_t kReadProgressStep = 50;
// Files whose tags the library's own scans read at once.
constexpr size_t kReaders = 3;

struct Result {
    // Some audio file was younger than kSettleAge; scan again shortly.
    bool settling = false;
    // Walked folders that were unavailable, could not be opened, or yielded no
    // file while the database holds tracks under them; in walk order.
    std::vector<std::string> unreachable;
};

// Reads one file; nothing when it cannot be read.
using Reader = std::function<std::optional<Track>(const std::string& path)>;
// The tag reader, without pictures; addedAt from clock (the system clock when null).
Reader tagReader(const Clock* clock);

struct Options {
    const Clock* clock = nullptr;  // the system clock when null
    Reader reader;                 // MetadataReader::read without a picture when empty
    // Folder availability; FolderAccess::isAvailable when empty.
    std::function<bool(const std::string& folder)> isAvailable;
    // Set from another thread to end the scan early (the library going away):
    // a scan stopped during the walk deletes nothing.
    const std::atomic<bool>* cancelled = nullptr;
    // Files read at once (the reader is then called from that many threads);
    // what they give is taken in walk order all the same.
    size_t readers = 1;
};

// folders: the folders to walk, in order. allFolders: every library folder;
// rows under one that was not walked completely survive. force: read every
// settled file again. progress gets ready, translated texts; batch is called
// after each batch written and once at the end when anything changed. Both
// run on the calling thread.
Result scan(const std::vector<std::string>& folders, const std::vector<std::string>& allFolders,
            LibraryDB& db, bool force, const std::function<void(const std::string&)>& progress,
            const std::function<void()>& batch, const Options& options = {});

// True when path lies below folder ("/" is added to folder unless it ends with one).
bool isUnder(const std::string& path, const std::string& folder);

}  // namespace Scanner
}  // namespace quavel
