/*
 * Reads the output devices on a queue of its own and hands the results to callbacks on the main
 * loop. A request joins a shared batch, and a single drain serves batch after batch, so requests
 * that pile up during a read are answered together by the next one. Quick partial answers may be
 * posted before the full list. While devices are left out of the list, the drain stays to ask
 * whether one answers again. The mutex guards the batch and the flags, and is not held during
 * backend calls.
 */
#include "Player/QueuedDeviceListing.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "Engine/DeviceBackend.h"
#include "Platform/CallLimits.h"
#include "Platform/MainLoop.h"

namespace quavel {

// Never deleted, so its destructor does not run at process exit, when a drain may still be using
// it.
DeviceListing& DeviceListing::shared() {
    static auto* listing = new QueuedDeviceListing(DeviceBackend::shared());
    return *listing;
}

QueuedDeviceListing::QueuedDeviceListing(DeviceBackend& backend) : backend_(backend), queue_("Quavel.devices", 1) {}

QueuedDeviceListing::~QueuedDeviceListing() {
    {
        // Wakes a drain sleeping in awaitRequest, which then returns false once no request is
        // left.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

void QueuedDeviceListing::request(Listed listed) { request(std::move(listed), {}); }

void QueuedDeviceListing::request(Listed listed, Ahead ahead) {
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(std::move(listed));
        if (ahead.chosen || ahead.meanwhile) ahead_.push_back(std::move(ahead));
        // A running drain only needs waking. It clears this flag under the same lock that found no
        // requests, so a request cannot slip in between and be left unserved.
        if (std::exchange(draining_, true)) {
            changed_.notify_all();
            return;
        }
    }
    queue_.async([this] { drain(); });
}

void QueuedDeviceListing::onAnswered(std::function<void()> again) {
    std::lock_guard lock(mutex_);
    again_ = std::move(again);
}

void QueuedDeviceListing::stop() {
    queue_.stop([this] {
        waits_.cancel();
        {
            // Taking the lock, though nothing is changed, means a drain is not caught between
            // testing its condition and falling asleep, where the notification would be missed.
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    });
}

// Called and left with the lock held. True means requests are waiting; false means the drain
// should end.
bool QueuedDeviceListing::awaitRequest(std::unique_lock<std::mutex>& lock) {
    const auto retry = std::chrono::duration<double>(limits::kLeftOutRetrySeconds);
    for (;;) {
        if (!asked_.empty()) return true;
        if (leftOut_.empty() || closing_ || queue_.stopped()) return false;
        changed_.wait_for(lock, retry, [this] { return !asked_.empty() || closing_ || queue_.stopped(); });
        if (!asked_.empty() || closing_ || queue_.stopped()) continue;
        // Copied because the lock is released while the backend is asked, so that new requests can
        // still be queued.
        const std::vector<std::string> names = leftOut_;
        lock.unlock();
        const bool answers =
            std::any_of(names.begin(), names.end(), [this](const std::string& pcm) { return backend_.answers(pcm); });
        lock.lock();
        if (!answers) continue;
        // One answers again: the list is read anew for whoever follows it.
        leftOut_.clear();
        if (again_) MainLoop::post(again_);
    }
}

void QueuedDeviceListing::drain() {
    const BoundedCalls::Cancel::Scope stoppable(waits_);
    for (;;) {
        std::vector<Listed> answered;
        std::vector<Ahead> ahead;
        {
            std::unique_lock lock(mutex_);
            if (!awaitRequest(lock)) {
                draining_ = false;
                return;
            }
            // Takes the whole batch at once; a request arriving from here on gets a fresh read.
            answered.swap(asked_);
            ahead.swap(ahead_);
        }
        for (Ahead& first : ahead) {
            if (!first.chosen || first.uid.empty()) continue;
            std::optional<AudioDevice> device = backend_.outputDevice(first.uid);
            // Checked after each backend call: once the queue is stopped, results are dropped and
            // the remaining callbacks are not called.
            if (queue_.stopped()) return;
            if (device)
                MainLoop::post([chosen = std::move(first.chosen), device = std::move(*device)] { chosen({device}); });
        }
        // One read serves all who want an interim list; an empty result is not passed on.
        if (std::any_of(ahead.begin(), ahead.end(), [](const Ahead& a) { return bool(a.meanwhile); })) {
            std::vector<AudioDevice> meanwhile = backend_.outputDevicesNeedingNoServer();
            if (queue_.stopped()) return;
            for (Ahead& first : ahead)
                if (first.meanwhile && !meanwhile.empty())
                    MainLoop::post([shown = std::move(first.meanwhile), meanwhile] { shown(meanwhile); });
        }
        std::vector<AudioDevice> list = backend_.outputDevices();
        std::vector<std::string> leftOut = backend_.leftOut();
        if (queue_.stopped()) return;
        {
            std::lock_guard lock(mutex_);
            leftOut_ = std::move(leftOut);
        }
        MainLoop::post([answered = std::move(answered), list = std::move(list)] {
            for (const Listed& listed : answered) listed(list);
        });
    }
}

}  // namespace quavel
