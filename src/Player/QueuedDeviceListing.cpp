#include "Player/QueuedDeviceListing.h"

#include <utility>

#include "Engine/DeviceBackend.h"
#include "Platform/MainLoop.h"

namespace quavel {

DeviceListing& DeviceListing::shared() {
    static auto* listing = new QueuedDeviceListing(DeviceBackend::shared());
    return *listing;
}

QueuedDeviceListing::QueuedDeviceListing(DeviceBackend& backend) : backend_(backend), queue_("Quavel.devices", 1) {}

void QueuedDeviceListing::request(Listed listed) {
    std::lock_guard lock(mutex_);
    asked_.push_back(std::move(listed));
    if (std::exchange(draining_, true)) return;
    queue_.async([this] { drain(); });
}

void QueuedDeviceListing::stop() {
    queue_.stop([this] { waits_.cancel(); });
}

void QueuedDeviceListing::drain() {
    const BoundedCalls::Cancel::Scope stoppable(waits_);
    for (;;) {
        std::vector<Listed> answered;
        {
            std::lock_guard lock(mutex_);
            if (asked_.empty()) {
                draining_ = false;
                return;
            }
            answered.swap(asked_);
        }
        std::vector<AudioDevice> list = backend_.outputDevices();
        if (queue_.stopped()) return;
        MainLoop::post([answered = std::move(answered), list = std::move(list)] {
            for (const Listed& listed : answered) listed(list);
        });
    }
}

}  // namespace quavel
