#pragma once
// A device listing that reads the backend's list on the calling thread and
// answers at once: for a fake backend, which answers at once itself.
// Header-only: for programs that link the player.

#include "Engine/DeviceBackend.h"
#include "Player/DeviceListing.h"

namespace quavel::test {

class InlineDeviceListing : public DeviceListing {
public:
    explicit InlineDeviceListing(DeviceBackend& backend) : backend_(backend) {}
    void request(Listed listed) override { listed(backend_.outputDevices()); }

private:
    DeviceBackend& backend_;
};

}  // namespace quavel::test
