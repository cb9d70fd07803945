#include "Player/HardwareVolumeWriter.h"

#include <cmath>

#include "Engine/DeviceBackend.h"

namespace quavel {

HardwareVolumeWriter& HardwareVolumeWriter::shared() {
    static auto* writer = new HardwareVolumeWriter(DeviceBackend::shared());
    return *writer;
}

HardwareVolumeWriter::HardwareVolumeWriter(DeviceBackend& backend)
    : backend_(backend), queue_("Quavel.volume") {}

void HardwareVolumeWriter::set(uint32_t device, float scalar, DBCallback onDB) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Request{device, scalar};
        if (onDB) onDB_ = std::move(onDB);
        if (draining_) return;
        draining_ = true;
    }
    queue_.async([this] { drain(); });
}

void HardwareVolumeWriter::read(uint32_t device, ReadCallback answer) {
    queue_.async([this, device, answer = std::move(answer)] {
        const auto elements = backend_.volumeElements(device);
        if (elements.empty()) return answer(std::nullopt);
        answer(backend_.readVolume(device, elements.front()).value_or(0.0f));
    });
}

void HardwareVolumeWriter::waitIdle() {
    queue_.sync([] {});
}

void HardwareVolumeWriter::drain() {
    for (;;) {
        Request request;
        DBCallback callback;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                draining_ = false;
                return;
            }
            request = *pending_;
            pending_.reset();
            callback = onDB_;
        }
        const auto elements = backend_.volumeElements(request.device);
        for (uint32_t element : elements) backend_.writeVolume(request.device, element, request.scalar);
        if (callback) {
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
