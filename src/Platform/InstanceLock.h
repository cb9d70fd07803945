#pragma once
// One running Quavel per user. The first process holds an exclusive lock on a
// file in its support folder for as long as it lives (the kernel lets go of it
// when the process ends, however it ends); a second one finds it taken and
// leaves before it touches the settings, the stores or the database, which
// two writers would corrupt, and before its start-up clean-up could remove
// the temporary files of the first one's writes under way.

#include <optional>
#include <string>

#include "Platform/UniqueFd.h"

namespace quavel {

class InstanceLock {
public:
    // The lock on `path` (created 0600 when missing), or nothing when another
    // process holds it. Throws SystemError when the file cannot be opened or locked.
    static std::optional<InstanceLock> take(const std::string& path);

private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace quavel
