#pragma once
// Loading a user-data file so that a bad file is never lost: a file that
// exists but cannot be read or decoded is renamed aside (name.bad-<time>)
// before the store may write over it.

#include <functional>
#include <string>

namespace quavel {

class SnapshotWriter;

namespace StoreFile {

enum class Load {
    loaded,      // decoded
    missing,     // no file: start empty
    movedAside,  // unreadable or undecodable, renamed aside: start empty
    kept,        // unreadable or undecodable and the rename failed: the writer is guarded
};

// The path of a file in the support folder, creating the folder if needed.
std::string supportPath(const std::string& fileName);

// Reads path whole and gives the bytes to decode, which throws to reject them.
// writer (optional) is guarded when a bad file cannot be moved aside.
Load load(const std::string& path, const std::function<void(const std::string& bytes)>& decode,
          SnapshotWriter* writer = nullptr);

}  // namespace StoreFile
}  // namespace quavel
