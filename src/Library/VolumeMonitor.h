#pragma once
// Notices volumes being mounted and unmounted. The kernel flags
// /proc/self/mountinfo (an exceptional condition on its descriptor) whenever
// the mount table changes; the table is then read again and compared with
// the previous one by mount point and device.
//
// Lives on the thread that creates it (which must run a Qt event loop).

#include <QObject>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Platform/UniqueFd.h"

class QSocketNotifier;

namespace quavel {

class VolumeMonitor : public QObject {
    Q_OBJECT
public:
    // Reads the mount table at path (FolderAccess's mountinfo when empty);
    // tests give a file of their own and call check() after changing it.
    explicit VolumeMonitor(std::string path = {}, QObject* parent = nullptr);
    ~VolumeMonitor() override;

    // Reads the table again and signals what changed since the last reading.
    void check();

signals:
    void mounted();
    void unmounted();

private:
    using MountSet = std::set<std::pair<std::string, std::string>>;  // (mount point, device)
    MountSet read();

    std::string path_;
    UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    MountSet mounts_;
};

}  // namespace quavel
