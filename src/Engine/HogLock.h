#pragma once
// The lock that makes exclusive use of a device visible between processes: a
// per-device lock file held with flock(2) and holding the owner's process id.
// ALSA's own exclusivity covers hardware PCMs only; the lock also covers user
// PCMs (a file recorder) and tells who the owner is.

#include <optional>
#include <string>

#include "Platform/UniqueFd.h"

namespace quavel {

class HogLock {
public:
    // The lock of the device with this uid, in $XDG_RUNTIME_DIR (or, without
    // it, in a folder of the user's own in $TMPDIR or /tmp). A lock file
    // another account could have placed or redirected is never opened: the
    // lock is not taken.
    explicit HogLock(const std::string& uid);
    HogLock(const HogLock&) = delete;
    HogLock& operator=(const HogLock&) = delete;
    ~HogLock();

    // Takes the lock without waiting; true when this object holds it afterwards.
    bool acquire();
    void release();
    bool held() const { return fd_.valid(); }
    // The holder's process id, -1 when nobody holds it, nullopt when unreadable.
    std::optional<int> owner() const;
    const std::string& path() const { return path_; }

private:
    std::string name_;
    std::string directory_;
    bool ownFolder_ = false;  // directory_ is ours in the temporary folder, not the session's
    std::string path_;
    UniqueFd fd_;
};

}  // namespace quavel
