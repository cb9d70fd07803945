#pragma once
// The description fetches of one SSDP search, made while it still listens:
// each answer is offered to the search's FetchTurns, and the fetches it
// turns out run on threads of their own, made as they are needed, up to
// FetchTurns::kParallel.
//
// offer() from the listening thread, finish() from the same; the fetches run
// on threads of their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Network/FetchTurns.h"
#include "Network/UPnPDescription.h"

namespace quavel {

class DescriptionFetcher {
public:
    // The renderer a description URL describes, given at most `timeout` seconds; blocks.
    using Describe = std::function<UPnPDescription::Fetched(const std::string& url, double timeout)>;
    using Found = std::function<void(NetworkDevice)>;

    // Fetches stop being started once `stop` is set. `seed` draws the turns'
    // random choices; none: one of its own.
    DescriptionFetcher(std::set<std::string> known, Describe describe, Found found, const std::atomic<bool>& stop,
                       std::optional<uint64_t> seed = std::nullopt);
    ~DescriptionFetcher();
    DescriptionFetcher(const DescriptionFetcher&) = delete;
    DescriptionFetcher& operator=(const DescriptionFetcher&) = delete;

    // An answer naming `url`; `local`: its sender is on a network this machine is on.
    void offer(const std::string& url, bool local);
    // The listening is over: waits until nothing is fetched any more, the
    // budget is spent or `stop` is set; the URLs that described a renderer.
    std::set<std::string> finish();

private:
    using Clock = std::chrono::steady_clock;
    double now() const;
    // Starts one more thread when every one is busy and a fetch waits. Under the lock.
    void grow();
    void work();

    const Describe describe_;
    const Found found_;
    const std::atomic<bool>& stop_;
    const Clock::time_point start_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable changed_;
    FetchTurns turns_;
    size_t idle_ = 0;      // threads waiting for a fetch
    bool ending_ = false;  // no thread is made any more
    std::vector<std::thread> threads_;
};

}  // namespace quavel
