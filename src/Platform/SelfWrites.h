#pragma once
// The files this process is writing or has just written. The folder watcher
// leaves their events out, so that a file the program saves in a watched
// folder (its own data, a local copy, a cover) does not make it rescan its
// own work. A write's events are read a moment after it ends, on the main
// thread, so a path stays marked for a few seconds after its write.
//
// Thread-safe.

#include <string>

namespace quavel::SelfWrites {

// How long a path stays marked after its write ended.
constexpr double kHoldSeconds = 5.0;

// Marks path while it is written, and until kHoldSeconds after end().
// Calls nest: each begin() wants its end().
void begin(const std::string& path);
void end(const std::string& path);

// Marks everything below dir for the life of the process: the program's own
// data, cache and settings folders, where the database writes all the time
// (a watched music folder may hold them).
void ownFolder(const std::string& dir);

// Whether path is marked, is a temporary file of a marked path
// ("<path>.tmp-…", as AtomicFile makes them, or "<path>.part"), or lies
// below a folder of the program's own.
bool isOwn(const std::string& path);

// The same rules at a given monotonic time (seconds), for tests.
void begin(const std::string& path, double now);
void end(const std::string& path, double now);
bool isOwn(const std::string& path, double now);

// Marks a path for the life of the scope.
class Scope {
public:
    // Qualified: std::begin and std::end would otherwise win for a std::string.
    explicit Scope(std::string path) : path_(std::move(path)) { SelfWrites::begin(path_); }
    ~Scope() { SelfWrites::end(path_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::string path_;
};

}  // namespace quavel::SelfWrites
