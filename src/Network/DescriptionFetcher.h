#pragma once
// The description fetches of one SSDP search, made while it still listens:
// each answer is offered to the search's LocationQuota, and the URLs it keeps
// are fetched a few at a time in its order. A URL whose description cannot
// be had frees its place for the next answer. A first try gets a short time,
// so that many slow hosts cannot hold up a renderer that answers at once;
// one that ran out of it is tried again with the full time once the
// listening is over and no first try waits, while the budget lasts. Renderers of the last search (`known`)
// get the full time at once.
//
// offer() from the listening thread, finish() from the same; the fetches run
// on threads of their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Network/LocationQuota.h"
#include "Network/UPnPDescription.h"

namespace quavel {

class DescriptionFetcher {
public:
    // The renderer a description URL describes, given at most `timeout` seconds; blocks.
    using Describe = std::function<UPnPDescription::Fetched(const std::string& url, double timeout)>;
    using Found = std::function<void(NetworkDevice)>;

    // Descriptions download side by side, this many at a time.
    static constexpr size_t kParallel = 12;
    // A first try at a description gets this long: a renderer on the home
    // network serves its own in milliseconds.
    static constexpr double kFirstTry = 0.5;
    // The fetching ends this long after the listening: slow hosts delay
    // neither the end of a search nor the next one beyond it.
    static constexpr double kBudget = 15;

    // `window`: the search's answer window (LocationQuota). Fetches stop
    // being started once `stop` is set.
    DescriptionFetcher(std::set<std::string> known, double window, Describe describe, Found found,
                       const std::atomic<bool>& stop);
    ~DescriptionFetcher();
    DescriptionFetcher(const DescriptionFetcher&) = delete;
    DescriptionFetcher& operator=(const DescriptionFetcher&) = delete;

    // An answer naming `url`, `elapsed` seconds into the search; `local`: its
    // sender is on a network this machine is on.
    void offer(const std::string& url, double elapsed, bool local);
    // The listening is over: waits until every URL kept is fetched, the
    // budget is spent or `stop` is set; the URLs that described a renderer.
    std::set<std::string> finish();

private:
    struct Attempt {
        std::string url;
        bool full;  // with the full time; not tried again
    };
    void work();
    std::optional<Attempt> nextAttempt();

    const std::set<std::string> known_;
    const Describe describe_;
    const Found found_;
    const std::atomic<bool>& stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    LocationQuota quota_;
    std::deque<std::string> retries_;  // timed out on their first try
    size_t busy_ = 0;
    bool listening_ = true;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::set<std::string> responders_;
    std::vector<std::thread> threads_;
};

}  // namespace quavel
