#include "Platform/BoundedCalls.h"

#include <pthread.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace quavel {

namespace {

thread_local bool t_sparing = false;

std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

struct Peers {
    std::mutex mutex;
    std::map<std::string, BoundedCalls*> calls;  // never destroyed: calls given up may run at exit
};

Peers& peers() {
    static auto* all = new Peers();
    return *all;
}

}  // namespace

BoundedCalls& BoundedCalls::shared() { return of(std::string()); }

BoundedCalls& BoundedCalls::of(const std::string& peer) {
    Peers& all = peers();
    std::lock_guard lock(all.mutex);
    BoundedCalls*& calls = all.calls[peer];
    if (!calls) calls = new BoundedCalls();
    return *calls;
}

size_t BoundedCalls::drainAll(double seconds) {
    const auto limit = after(seconds);
    std::vector<BoundedCalls*> each;
    {
        Peers& all = peers();
        std::lock_guard lock(all.mutex);
        for (const auto& [peer, calls] : all.calls) each.push_back(calls);
    }
    size_t left = 0;
    for (BoundedCalls* calls : each) {
        const double remaining = std::chrono::duration<double>(limit - std::chrono::steady_clock::now()).count();
        left += calls->answering() ? calls->drain(remaining) : calls->underWay();
    }
    return left;
}

BoundedCalls::Sparing::Sparing() : before_(std::exchange(t_sparing, true)) {}

BoundedCalls::Sparing::~Sparing() { t_sparing = before_; }

BoundedCalls::BoundedCalls(size_t cap) : cap_(cap < 1 ? 1 : cap) {}

BoundedCalls::~BoundedCalls() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
    reap();
}

BoundedCalls::Outcome BoundedCalls::call(const std::string& name, double seconds, std::function<void()> work) {
    return submit(Job{name, std::move(work), nullptr}, seconds, false);
}

BoundedCalls::Outcome BoundedCalls::release(const std::string& name, double seconds, std::function<void()> work) {
    return submit(Job{name, std::move(work), nullptr}, seconds, true);
}

bool BoundedCalls::start(const std::string& name, std::function<void()> work) {
    Job job{name, std::move(work), std::make_shared<Job::State>()};
    std::unique_lock lock(mutex_);
    reap();
    startWaiting();
    if (running_ < cap_ && waiting_.empty() && launch(job)) return true;
    lock.unlock();
    job.work = nullptr;  // what it held goes here, outside the lock
    return false;
}

BoundedCalls::Outcome BoundedCalls::submit(Job job, double seconds, bool mustRun) {
    auto state = std::make_shared<Job::State>();
    job.state = state;
    std::unique_lock lock(mutex_);
    reap();
    startWaiting();
    const bool spared = t_sparing && givenUp_ > 0;
    if (spared && !mustRun) return Outcome::refused;
    if (running_ >= cap_ || !waiting_.empty() || !launch(job)) {
        if (!mustRun) return Outcome::refused;
        waiting_.push_back(std::move(job));
    }
    const double wait = spared ? 0 : t_sparing ? std::min(seconds, kSparingSeconds) : seconds;
    if (changed_.wait_until(lock, after(wait), [&] { return state->returned; }))
        return Outcome::finished;
    state->givenUp = true;
    ++givenUp_;
    return Outcome::givenUp;
}

bool BoundedCalls::launch(Job& job) {
    auto self = workers_.emplace(workers_.end());
    auto held = std::make_shared<Job>(std::move(job));
    try {
        self->thread = std::thread([this, self, held] { serve(self, std::move(*held)); });
    } catch (const std::system_error&) {
        workers_.erase(self);
        job = std::move(*held);
        return false;
    }
    ++running_;
    return true;
}

void BoundedCalls::serve(std::list<Worker>::iterator self, Job job) {
    // One thread serves its call, then any waiting its turn.
    for (;;) {
        pthread_setname_np(pthread_self(), job.name.substr(0, 15).c_str());
        try {
            job.work();
        } catch (...) {
            // A call reports through what it captured; nothing escapes its thread.
        }
        job.work = nullptr;  // what the call held goes with it, on this thread
        std::lock_guard lock(mutex_);
        job.state->returned = true;
        if (job.state->givenUp) --givenUp_;
        changed_.notify_all();
        if (waiting_.empty()) {
            self->ended = true;
            --running_;
            return;
        }
        job = std::move(waiting_.front());
        waiting_.pop_front();
    }
}

void BoundedCalls::startWaiting() {
    while (!waiting_.empty() && running_ < cap_) {
        if (!launch(waiting_.front())) return;
        waiting_.pop_front();
    }
}

void BoundedCalls::reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = workers_.erase(it);
    }
}

size_t BoundedCalls::underWay() const {
    std::lock_guard lock(mutex_);
    return running_ + waiting_.size();
}

bool BoundedCalls::answering() const {
    std::lock_guard lock(mutex_);
    return givenUp_ == 0;
}

size_t BoundedCalls::drain(double seconds) {
    const auto limit = after(seconds);
    std::unique_lock lock(mutex_);
    startWaiting();
    changed_.wait_until(lock, limit, [this] { return running_ == 0 && waiting_.empty(); });
    reap();
    return running_ + waiting_.size();
}

}  // namespace quavel
