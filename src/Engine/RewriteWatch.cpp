/*
 * Compares stamps from stat, the one taken at construction with a fresh one for changed, and
 * successive ones for settled.
 */
#include "Engine/RewriteWatch.h"

#include <sys/stat.h>

namespace quavel {

// path_ is declared before taken_, so it already holds the path when the stamp is made.
RewriteWatch::RewriteWatch(std::string path) : path_(std::move(path)), taken_(stampOf(path_)) {}

std::optional<RewriteWatch::Stamp> RewriteWatch::stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Stamp{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                 int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec)};
}

bool RewriteWatch::changed() const {
    if (!taken_) return false;
    const auto now = stampOf(path_);
    // Gone or replaced: what is open is read as it was.
    if (!now || now->device != taken_->device || now->inode != taken_->inode) return false;
    return *now != *taken_;
}

bool RewriteWatch::settled(Clock::time_point now) {
    const auto stamp = stampOf(path_);
    // The first sight of an existing file differs from the empty lastSeen_, so it only starts the
    // quiet time: last changed at 0 ms, a call at 100 gives false, at 150 true.
    if (stamp != lastSeen_) {
        lastSeen_ = stamp;
        lastChange_ = now;
        return false;
    }
    return now - lastChange_ >= kQuiet;
}

}  // namespace quavel
