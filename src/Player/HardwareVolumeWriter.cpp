/*
 * Carries volume writes and readings to the device backend on one queue. set() leaves the newest
 * request in a single slot and starts drain() unless one is already due or running; drain()
 * empties the slot until nothing is left. read() queues a job of its own, and both hold a scope on
 * waits_, which stop() cancels.
 */
#include "Player/HardwareVolumeWriter.h"

#include <cmath>

#include "Engine/DeviceBackend.h"

namespace quavel {

HardwareVolumeWriter& HardwareVolumeWriter::shared() {
    static auto* writer = new HardwareVolumeWriter(DeviceBackend::shared());
    return *writer;
}

HardwareVolumeWriter::HardwareVolumeWriter(DeviceBackend& backend)
    : backend_(backend), queue_("Quavel.volume", 1) {}

void HardwareVolumeWriter::set(uint32_t device, float scalar, DBCallback onDB) {
    {
        std::lock_guard lock(mutex_);
        // The slot holds one request: with 0.2 being written, asking for 0.3 and then 0.5 leaves
        // only 0.5 to write.
        pending_ = Request{device, scalar};
        if (onDB) onDB_ = std::move(onDB);
        if (draining_) return;
        draining_ = true;
    }
    queue_.async([this] { drain(); });
}

void HardwareVolumeWriter::read(uint32_t device, ReadCallback answer) {
    queue_.async([this, device, answer = std::move(answer)] {
        const BoundedCalls::Cancel::Scope stoppable(waits_);
        const auto elements = backend_.volumeElements(device);
        std::optional<float> level;
        if (!elements.empty()) level = backend_.readVolume(device, elements.front()).value_or(0.0f);
        if (!queue_.stopped()) answer(level);
    });
}

void HardwareVolumeWriter::waitIdle() { queue_.waitIdle(); }

void HardwareVolumeWriter::stop() {
    queue_.stop([this] { waits_.cancel(); });
}

void HardwareVolumeWriter::drain() {
    const BoundedCalls::Cancel::Scope stoppable(waits_);
    for (;;) {
        Request request;
        DBCallback callback;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                // Cleared under the lock that found the slot empty; otherwise a set() in between
                // would see a drain running and leave its request unwritten.
                draining_ = false;
                return;
            }
            request = *pending_;
            pending_.reset();
            callback = onDB_;
        }
        // Outside the lock, so that set() need not wait for the device.
        const auto elements = backend_.volumeElements(request.device);
        for (uint32_t element : elements) backend_.writeVolume(request.device, element, request.scalar);
        if (callback && !queue_.stopped()) {
            std::optional<double> db;
            if (!elements.empty()) {
                auto read = backend_.readVolumeDB(request.device, elements.front());
                if (read && std::isfinite(*read) && *read > -200 && *read < 30) db = read;
            }
            callback(db);
        }
    }
}

}  // namespace quavel
