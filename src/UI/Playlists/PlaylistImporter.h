#pragma once
// Reads chosen playlist files into the import session: one file after
// another on the importer's own queue ("Quavel.import"), each matched there
// against the library's track list as it was when the import began, and every
// outcome handed to the session on the main thread under the import's
// generation. An import that a newer one has replaced stops at its next file.
// start() runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlaylistImport/PlaylistImport.h"
#include "Platform/SerialQueue.h"
#include "Records/Album.h"

namespace quavel {

class PlaylistImportSession;

class PlaylistImporter {
public:
    // Reads one file's rows; throws PlaylistImport::Failure (or any other
    // exception, reported as an unreadable file). Runs on the importer's queue.
    using Reader = std::function<std::vector<PlaylistImport::Row>(const std::string& path)>;

    // The process's importer, made on first use.
    static PlaylistImporter& shared();
    // An empty reader reads with PlaylistImport::rows.
    explicit PlaylistImporter(Reader reader = {});
    // Waits for the file being read; the results still to come are dropped.
    ~PlaylistImporter();

    // Begins a new import in `session` and reads `files` in their order
    // against `tracks` (null: an empty library). Returns the import's generation.
    uint64_t start(std::vector<std::string> files, TrackList tracks, PlaylistImportSession& session);

private:
    Reader reader_;
    // The generation of the latest import; an older import stops at its next file.
    std::shared_ptr<std::atomic<uint64_t>> latest_ = std::make_shared<std::atomic<uint64_t>>(0);
    SerialQueue queue_{"Quavel.import"};
};

}  // namespace quavel
