#pragma once
// Whole-file reads and atomic replacement: a new file is written beside the
// target, flushed to disk and renamed over it, so a reader sees either the
// old contents or the new ones, never a mix, even after a crash.

#include <optional>
#include <string>
#include <string_view>

namespace quavel {
class Clock;
}

namespace quavel::AtomicFile {

// Replaces path's contents with bytes. mode -1 keeps the existing file's
// mode (0644 for a new file); pass 0600 for secrets. The folder must exist.
// False with a message naming the failed call in *error.
bool write(const std::string& path, std::string_view bytes, int mode = -1,
           std::string* error = nullptr);

// The whole file, or nullopt with a message in *error. *missing says whether
// the file simply does not exist (as opposed to existing but unreadable).
std::optional<std::string> read(const std::string& path, std::string* error = nullptr,
                                 bool* missing = nullptr);

// Renames a file that cannot be read or decoded to path.bad-<time> (UTC,
// YYYYMMDD-HHMMSS, with -N added if that name is taken), so nothing writes
// over it. Returns the new path, or "" with *error when it cannot be moved.
std::string moveAside(const std::string& path, std::string* error = nullptr);
std::string moveAside(const std::string& path, const Clock& clock, std::string* error = nullptr);

}  // namespace quavel::AtomicFile
