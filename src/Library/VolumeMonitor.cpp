#include "Library/VolumeMonitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <algorithm>

#include "Library/FolderAccess.h"

namespace quavel {

VolumeMonitor::VolumeMonitor(std::string path, QObject* parent)
    : QObject(parent), path_(path.empty() ? FolderAccess::environment().mountInfoPath : std::move(path)) {
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    // Only the kernel's table signals changes; a plain file is read on check().
    if (fd_ && path_.rfind("/proc/", 0) == 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Exception);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &VolumeMonitor::check);
    }
    mounts_ = read();
}

VolumeMonitor::~VolumeMonitor() = default;

VolumeMonitor::MountSet VolumeMonitor::read() {
    // The kept descriptor is read from the start (that also clears the
    // kernel's flag); a file given by a test may have been replaced, so it is
    // opened afresh.
    std::string text;
    UniqueFd fresh;
    int fd = fd_.get();
    if (path_.rfind("/proc/", 0) != 0 || fd < 0) {
        fresh.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        fd = fresh.get();
    }
    if (fd >= 0) {
        char buffer[8192];
        ssize_t n;
        off_t offset = 0;
        while ((n = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, size_t(n));
            offset += n;
        }
    }
    MountSet set;
    for (const auto& m : FolderAccess::parseMountInfo(text)) set.emplace(m.mountPoint, m.device);
    return set;
}

void VolumeMonitor::check() {
    MountSet now = read();
    const bool added = std::any_of(now.begin(), now.end(), [&](const auto& m) { return !mounts_.count(m); });
    const bool removed = std::any_of(mounts_.begin(), mounts_.end(), [&](const auto& m) { return !now.count(m); });
    mounts_ = std::move(now);
    if (added) emit mounted();
    if (removed) emit unmounted();
}

}  // namespace quavel
