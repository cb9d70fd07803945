#pragma once
// Whole-file reads and atomic replacement: a new file is written beside the
// target, flushed to disk and renamed over it, so a reader sees either the
// old contents or the new ones, never a mix, even after a crash.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/UniqueFd.h"

namespace quavel {
class Clock;
}

namespace quavel::AtomicFile {

// Whether a replacement must survive a crash (flushed to disk) or only be
// whole when seen (caches, which rebuild a lost file and should not wait
// for the disk).
enum class Durability { durable, atomicOnly };

// Replaces path's contents with bytes. mode -1 keeps the existing file's
// mode (0644 for a new file); pass 0600 for secrets. The folder must exist.
// False with a message naming the failed call in *error.
bool write(const std::string& path, std::string_view bytes, int mode = -1,
           std::string* error = nullptr, Durability durability = Durability::durable);

// The same, for contents that arrive in pieces (downloads). The new file is
// written beside the target and replaces it only at commit(); a Writer
// destroyed without a successful commit removes what it wrote. Movable, not copyable.
class Writer {
public:
    // Check ok() / error(): opening the file beside the target can fail.
    explicit Writer(std::string path);
    ~Writer();
    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&& other) = delete;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool append(std::string_view bytes);
    // Sets the mode (as write() does), flushes to disk (when durable) and
    // renames over the target.
    bool commit(int mode = -1, Durability durability = Durability::durable);

private:
    bool fail(const char* call, const std::string& subject, int err);
    std::string path_, tmp_;
    UniqueFd fd_;
    std::string error_;
    bool marked_ = false;  // path_ is marked as this process's own write
};

// The whole file, or nullopt with a message in *error. *missing says whether
// the file simply does not exist (as opposed to existing but unreadable).
std::optional<std::string> read(const std::string& path, std::string* error = nullptr,
                                 bool* missing = nullptr);

// Renames a file that cannot be read or decoded to path.bad-<time> (UTC,
// YYYYMMDD-HHMMSS, with -N added if that name is taken), so nothing writes
// over it. Returns the new path, or "" with *error when it cannot be moved.
std::string moveAside(const std::string& path, std::string* error = nullptr);
std::string moveAside(const std::string& path, const Clock& clock, std::string* error = nullptr);

// Removes what writes interrupted by a crash or a kill left in folder: the
// files a Writer makes beside its target ("<name>.tmp-XXXXXX"). Only for a
// folder no other process writes into at the same time; returns how many went.
int removeOrphans(const std::string& folder);

}  // namespace quavel::AtomicFile
