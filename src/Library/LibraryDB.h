#pragma once
// The library database "library.sqlite" in the support folder: one row per
// audio file (table tracks) and one per library folder (table folders), in
// write-ahead journal mode. Paths are stored in their PathText form, so that
// every column holds valid UTF-8 and substr() counts what it should. Every statement runs on the serial queue
// "Quavel.db"; each public call waits until its statements have finished, so
// it may be called from any thread except that queue's own.
//
// A file that is there but is no database SQLite can read (garbage, or cut
// to nothing) is moved aside as "library.sqlite.bad-<time>" and a new one is
// made; movedAside() then names where it went, so the library can rebuild it.
// Other failures are silent by design: when the file cannot be opened every
// read returns an empty result and every write does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Records/Track.h"
#include "Platform/SerialQueue.h"

namespace quavel {

namespace Sqlite {
class Connection;
}

class LibraryDB {
public:
    struct Fingerprint {
        double mtime = 0;
        int64_t size = 0;
    };

    // Opens "library.sqlite" in supportDir().
    LibraryDB();
    // Opens the database at filePath (tests use a temporary folder).
    explicit LibraryDB(const std::string& filePath);
    ~LibraryDB();
    LibraryDB(const LibraryDB&) = delete;
    LibraryDB& operator=(const LibraryDB&) = delete;

    // The support folder ($XDG_DATA_HOME/Quavel), created on every access; a
    // creation error is ignored. Does not use the queue.
    static std::string supportDir();

    bool isOpen() const;
    const std::string& filePath() const { return filePath_; }
    // Where an unreadable file found at opening was moved; nothing otherwise.
    const std::optional<std::string>& movedAside() const { return movedAside_; }

    // Library folders in byte-wise order.
    std::vector<std::string> folders();
    void addFolder(const std::string& path);
    // Removes the folder row and every track under path + "/" (exact,
    // case-sensitive prefix), in one transaction.
    void removeFolder(const std::string& path);
    // Moves the folder row and rewrites the prefix from + "/" to to + "/" of
    // every track path, in one transaction. A track whose new path already
    // has a row keeps its old path.
    void moveFolder(const std::string& from, const std::string& to);

    std::vector<Track> allTracks();
    std::unordered_map<std::string, Fingerprint> fingerprints();

    // Inserts or replaces rows by path in one transaction; an existing row
    // keeps its id and the earlier addedAt. An empty list runs no SQL.
    void upsert(const std::vector<Track>& tracks);
    // Deletes the rows of these paths in one transaction. An empty list runs no SQL.
    void deletePaths(const std::vector<std::string>& paths);

    // Calls fn (on the queue) with the text of every statement that runs;
    // nullptr removes it. For tests.
    void traceStatements(std::function<void(const std::string&)> fn);

private:
    // Runs fn on the queue with the open connection; does nothing when the
    // database is not open.
    void withDb(const std::function<void(Sqlite::Connection&)>& fn);
    // Moves the unreadable file at path (and its journal) aside; false when it cannot.
    bool moveAsideWithJournal(const std::string& path);

    const std::string filePath_;
    std::unique_ptr<Sqlite::Connection> db_;  // used only on q_
    std::optional<std::string> movedAside_;   // set once, while constructing
    mutable SerialQueue q_{"Quavel.db"};
};

}  // namespace quavel
