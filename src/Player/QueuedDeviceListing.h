#pragma once
// The device listing on a queue of its own, "Quavel.devices". Requests made
// while a listing runs are answered together by one listing after it, so a
// burst of hot-plug events costs one listing more, not one each. Devices a
// listing left out because they did not answer are looked at between
// requests until one answers.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Player/DeviceListing.h"
#include "Platform/BoundedCalls.h"
#include "Platform/StoppableQueue.h"

namespace quavel {

class DeviceBackend;

class QueuedDeviceListing final : public DeviceListing {
public:
    explicit QueuedDeviceListing(DeviceBackend& backend);
    ~QueuedDeviceListing() override;
    void request(Listed listed) override;
    void request(Listed listed, Ahead ahead) override;
    void onAnswered(std::function<void()> again) override;
    void stop() override;

private:
    void drain();  // on the queue
    // Waits between requests while devices left out do not answer; false when
    // nothing is asked and nothing is to be looked at. On the queue, mutex_ held.
    bool awaitRequest(std::unique_lock<std::mutex>& lock);

    DeviceBackend& backend_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a request, a stop, the end
    std::vector<Listed> asked_;        // guarded by mutex_: not yet answered, nor read for
    std::vector<Ahead> ahead_;         // guarded by mutex_: what is asked for before the list
    bool draining_ = false;            // guarded by mutex_
    bool closing_ = false;             // guarded by mutex_
    std::vector<std::string> leftOut_;  // guarded by mutex_: by the newest listing, for not answering
    std::function<void()> again_;       // guarded by mutex_
    BoundedCalls::Cancel waits_;        // the listing's waits on devices, which a stop ends
    StoppableQueue queue_;              // last: joined first
};

}  // namespace quavel
