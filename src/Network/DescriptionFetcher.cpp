/*
 * Fetches description URLs on a small pool of threads, with turns_ deciding what may start and
 * when. offer() and finish() feed turns_ from outside; work() takes attempts from it, runs
 * describe_ and hands back the outcome. mutex_ guards turns_, idle_ and ending_, and changed_
 * wakes both the workers and finish().
 */
#include "Network/DescriptionFetcher.h"

#include <pthread.h>

#include <random>
#include <system_error>

#include "Platform/ThreadTop.h"

namespace quavel {

// Without a seed, two random draws are joined, the first in the upper 32 bits.
DescriptionFetcher::DescriptionFetcher(std::set<std::string> known, Describe describe, Found found,
                                       const std::atomic<bool>& stop, std::optional<uint64_t> seed)
    : describe_(std::move(describe)), found_(std::move(found)), stop_(stop),
      turns_(std::move(known), seed ? *seed : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}()) {}

DescriptionFetcher::~DescriptionFetcher() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        turns_.listeningEnded(now());
    }
    changed_.notify_all();
    // Joined without the lock, which the workers need in order to leave. A describe_ call under
    // way is waited for, not cut.
    for (std::thread& t : threads_) t.join();
}

double DescriptionFetcher::now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void DescriptionFetcher::grow() {
    if (ending_ || idle_ > 0 || threads_.size() >= FetchTurns::kParallel || !turns_.ready(now())) return;
    try {
        // The new thread first waits for mutex_, held by the caller, so it is counted in idle_
        // before it runs on.
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        return;  // the threads there are take the fetch in turn
    }
    ++idle_;  // counted from its start: it looks for a fetch before it waits
}

void DescriptionFetcher::offer(const std::string& url, bool local) {
    std::unique_lock lock(mutex_);
    if (!turns_.offer(url, local)) return;
    grow();
    lock.unlock();
    changed_.notify_one();
}

std::set<std::string> DescriptionFetcher::finish() {
    std::unique_lock lock(mutex_);
    turns_.listeningEnded(now());
    grow();
    changed_.notify_all();
    const auto deadline = start_ + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(turns_.deadline().value_or(0)));
    // Without a deadline the time is start_, already past, so this returns at once and the wait
    // below covers fetches under way.
    changed_.wait_until(lock, deadline, [&] { return turns_.underWay() == 0 && (stop_ || turns_.over(now())); });
    // A fetch's time never reaches past the budget: those under way end with it.
    changed_.wait(lock, [&] { return turns_.underWay() == 0; });
    return turns_.responders();
}

void DescriptionFetcher::work() {
    pthread_setname_np(pthread_self(), "Quavel.describe");
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto quit = [&] { return stop_ || ending_ || turns_.over(now()); };
        const auto woken = [&] { return quit() || turns_.ready(now()); };
        if (const std::optional<double> deadline = turns_.deadline())
            changed_.wait_until(lock, start_ + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(*deadline)), woken);
        else
            changed_.wait(lock, woken);
        // The timed wait also returns at the deadline with nothing ready, hence the second test.
        if (quit() || (turns_.deadline() && now() >= *turns_.deadline())) break;
        std::optional<FetchTurns::Attempt> attempt = turns_.start(now());
        if (!attempt) continue;
        --idle_;
        // This thread is now busy, so another is started if a further fetch is ready.
        grow();
        // describe_ blocks, so it runs unlocked; found_ may therefore be called from several
        // threads at once.
        lock.unlock();
        UPnPDescription::Fetched fetched;
        bool described = false;
        // What the fetch throws is said, and the attempt failed.
        try {
            fetched = describe_(attempt->turn.url, attempt->timeout);
            described = fetched.device.has_value();
            if (described) found_(std::move(*fetched.device));
        } catch (...) {
            caughtAtThreadTop("Quavel.discovery");
            fetched = {};
            described = false;
        }
        lock.lock();
        turns_.ended(*attempt, now(),
                     described         ? FetchTurns::Outcome::Described
                     : fetched.timedOut ? FetchTurns::Outcome::TimedOut
                                        : FetchTurns::Outcome::Failed);
        ++idle_;
        changed_.notify_all();
    }
    // Uncounted on leaving, or grow() would rely on a thread that has gone.
    --idle_;
    changed_.notify_all();
}

}  // namespace quavel
