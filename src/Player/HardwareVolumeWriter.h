#pragma once
// Reads and writes the device's hardware volume off the main thread, on
// "Quavel.volume": opening a card's mixer can wait on the card (and a lookup
// of a device the newest listing dropped lists the devices again). Write
// requests are coalesced: while a write runs, newer requests replace each
// other, so a dragged slider gives at most one further write, with the latest
// value, and the device never receives a backlog.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "Platform/BoundedCalls.h"
#include "Platform/StoppableQueue.h"

namespace quavel {

class DeviceBackend;

class HardwareVolumeWriter {
public:
    // Receives the device's dB reading after a write (nothing when it cannot
    // be read or lies outside −200 … 30 dB). Runs on the writer's queue.
    using DBCallback = std::function<void(std::optional<double>)>;

    // The writer over the shared device backend, made on first use and never
    // destroyed: stop() ends its thread at quit, before the backend goes.
    static HardwareVolumeWriter& shared();
    explicit HardwareVolumeWriter(DeviceBackend& backend);

    // Records the request (a given callback replaces the stored one) and makes
    // sure a drain runs. Returns at once. Any thread.
    void set(uint32_t device, float scalar, DBCallback onDB = {});
    // The device's volume control as it is now, handed to `answer` on the
    // writer's queue: its level (0 when it cannot be read), none when the
    // device has no control. After the writes asked before it. Any thread.
    using ReadCallback = std::function<void(std::optional<float>)>;
    void read(uint32_t device, ReadCallback answer);
    // Blocks until every request so far has been written (tests).
    void waitIdle();
    // At quit: a call under way ends without waiting on a device, and nothing
    // more is read or written (the volume is applied again at the next start).
    void stop();

private:
    void drain();

    DeviceBackend& backend_;
    std::mutex mutex_;
    struct Request {
        uint32_t device;
        float scalar;
    };
    std::optional<Request> pending_;  // guarded by mutex_
    bool draining_ = false;           // guarded by mutex_
    DBCallback onDB_;                 // guarded by mutex_
    BoundedCalls::Cancel waits_;      // its waits on devices, which a stop ends
    StoppableQueue queue_;            // last: joined first
};

}  // namespace quavel
