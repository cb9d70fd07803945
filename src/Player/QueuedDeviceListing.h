#pragma once
// The device listing on a queue of its own, "Quavel.devices". Requests made
// while a listing runs are answered together by one listing after it, so a
// burst of hot-plug events costs one listing more, not one each.

#include <mutex>
#include <vector>

#include "Player/DeviceListing.h"
#include "Platform/BoundedCalls.h"
#include "Platform/StoppableQueue.h"

namespace quavel {

class DeviceBackend;

class QueuedDeviceListing final : public DeviceListing {
public:
    explicit QueuedDeviceListing(DeviceBackend& backend);
    void request(Listed listed) override;
    void stop() override;

private:
    void drain();  // on the queue

    DeviceBackend& backend_;
    std::mutex mutex_;
    std::vector<Listed> asked_;   // guarded by mutex_: not yet answered, nor read for
    bool draining_ = false;       // guarded by mutex_
    BoundedCalls::Cancel waits_;  // the listing's waits on devices, which a stop ends
    StoppableQueue queue_;        // last: joined first
};

}  // namespace quavel
