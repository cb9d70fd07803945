/*
 * Subscribes to udev's netlink events for sound devices and turns each batch that arrives into one
 * call of the owner's callback. The event loop drives it: the monitor's descriptor becomes
 * readable, the notifier fires, and the waiting events are drained.
 */
#include "Platform/UdevMonitor.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <QtGlobal>

namespace quavel {

UdevMonitor::UdevMonitor() = default;

UdevMonitor::~UdevMonitor() {
    // The notifier goes before the monitor, whose descriptor it watches and whose last unref
    // closes it.
    notifier_.reset();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void UdevMonitor::start(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    udev_ = udev_new();
    if (!udev_) {
        qWarning("udev_new failed: sound devices are not followed");
        return;
    }
    // The "udev" source reports a device after udevd has run its rules for it; "kernel" would
    // report it earlier.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) {
        qWarning("udev_monitor_new_from_netlink failed: sound devices are not followed");
        return;
    }
    // The filter is set before receiving is enabled, so events of other subsystems are not queued
    // in between.
    int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "sound", nullptr);
    if (rc >= 0) rc = udev_monitor_enable_receiving(monitor_);
    if (rc < 0) {
        qWarning("udev monitor setup failed (%d): sound devices are not followed", rc);
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

void UdevMonitor::readEvents() {
    // One plug brings an event per device node; they are read together and
    // reported once.
    int count = 0;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        udev_device_unref(device);
        ++count;
    }
    if (count && onChange_) onChange_();
}

}  // namespace quavel
