#include "Network/DescriptionFetcher.h"

#include <algorithm>
#include <chrono>

#include "Platform/ThreadTop.h"

namespace quavel {

DescriptionFetcher::DescriptionFetcher(std::set<std::string> known, double window, Describe describe, Found found,
                                       const std::atomic<bool>& stop)
    : known_(known), describe_(std::move(describe)), found_(std::move(found)), stop_(stop),
      quota_(std::move(known), window) {
    for (size_t t = 0; t < kParallel; ++t) threads_.emplace_back([this] { work(); });
}

DescriptionFetcher::~DescriptionFetcher() {
    {
        std::lock_guard lock(mutex_);
        listening_ = false;
        if (!deadline_) deadline_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void DescriptionFetcher::offer(const std::string& url, double elapsed, bool local) {
    std::unique_lock lock(mutex_);
    if (!quota_.offer(url, elapsed, local)) return;
    lock.unlock();
    changed_.notify_one();
}

std::set<std::string> DescriptionFetcher::finish() {
    std::unique_lock lock(mutex_);
    listening_ = false;
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kBudget));
    changed_.notify_all();
    changed_.wait(lock, [&] { return busy_ == 0 && (stop_ || std::chrono::steady_clock::now() >= *deadline_ ||
                                                   (!quota_.waiting() && retries_.empty())); });
    return responders_;
}

std::optional<DescriptionFetcher::Attempt> DescriptionFetcher::nextAttempt() {
    if (std::optional<std::string> url = quota_.next()) return Attempt{*url, known_.count(*url) > 0};
    // A second try waits for the listening's end: no first try that comes meanwhile waits behind it.
    if (listening_ || retries_.empty()) return std::nullopt;
    Attempt retry{std::move(retries_.front()), true};
    retries_.pop_front();
    return retry;
}

void DescriptionFetcher::work() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [&] {
            return stop_ || (deadline_ && Clock::now() >= *deadline_) || quota_.waiting() ||
                   (!listening_ && (!retries_.empty() || busy_ == 0));
        };
        if (deadline_)
            changed_.wait_until(lock, *deadline_, ready);
        else
            changed_.wait(lock, ready);
        const double left = deadline_ ? std::chrono::duration<double>(*deadline_ - Clock::now()).count() : kBudget;
        if (stop_ || left <= 0) break;
        std::optional<Attempt> attempt = nextAttempt();
        if (!attempt) {
            if (!listening_ && busy_ == 0) break;
            continue;
        }
        ++busy_;
        lock.unlock();
        UPnPDescription::Fetched fetched;
        bool described = false;
        // What the fetch throws is said, and the attempt failed.
        try {
            fetched = describe_(attempt->url, std::min(attempt->full ? UPnPDescription::kTimeout : kFirstTry, left));
            described = fetched.device.has_value();
            if (described) found_(std::move(*fetched.device));
        } catch (...) {
            caughtAtThreadTop("Quavel.discovery");
            fetched = {};
            described = false;
        }
        lock.lock();
        --busy_;
        if (described) {
            if (responders_.size() < LocationQuota::kTotal) responders_.insert(attempt->url);
        } else {
            quota_.failed(attempt->url);
            if (fetched.timedOut && !attempt->full && retries_.size() < LocationQuota::kTotal)
                retries_.push_back(std::move(attempt->url));
        }
        changed_.notify_all();
    }
    changed_.notify_all();
}

}  // namespace quavel
