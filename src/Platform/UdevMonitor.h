#pragma once
// Device events of the "sound" subsystem from udev's netlink monitor, read on
// the main thread through a socket notifier.

#include <functional>
#include <memory>

#include "Platform/DeviceEvents.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace quavel {

class UdevMonitor : public DeviceEvents {
public:
    UdevMonitor();
    ~UdevMonitor() override;
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // Without udev (a container, a failed call) nothing is ever reported; the
    // failure is logged once.
    void start(std::function<void()> onChange) override;

private:
    void readEvents();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
};

}  // namespace quavel
