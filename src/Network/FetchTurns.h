#pragma once
// What the description fetches of one SSDP search do, and when, on the
// caller's clock (seconds): which URL a fetcher that comes free fetches next
// (LocationQuota), with how much time, and when the fetching is over. A first
// try gets a short time, so that slow hosts cannot hold up a renderer that
// answers at once; one that ran out of it is tried again with the full time
// once the listening is over and no first try waits, on at most half of the
// fetchers. Renderers of the last search (`known`) get the full time at once.
// The fetching ends kBudget after the listening: slow hosts delay neither the
// end of a search nor the next one beyond it.
// Not thread-safe: DescriptionFetcher runs it under its lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Network/LocationQuota.h"

namespace quavel {

class FetchTurns {
public:
    // Fetches under way at once, at most.
    static constexpr size_t kParallel = 32;
    // A first try gets this long: a renderer on the home network serves its
    // description in milliseconds.
    static constexpr double kFirstTry = 0.5;
    static constexpr double kBudget = 15;
    // The renderers whose descriptions are remembered for the next search.
    static constexpr size_t kResponders = LocationQuota::kHosts;

    FetchTurns(std::set<std::string> known, uint64_t seed);

    // An answer naming `url`; `local`: its sender is on a network this
    // machine is on. True when something new waits to be fetched.
    bool offer(const std::string& url, bool local) { return quota_.offer(url, local); }

    struct Attempt {
        LocationQuota::Turn turn;
        double timeout;  // seconds
    };
    // The fetch to start at `now`, counted as under way; none while none may start.
    std::optional<Attempt> start(double now);
    // Whether start(now) has a fetch.
    bool ready(double now) const;
    enum class Outcome { Described, Failed, TimedOut };
    // The fetch `attempt` ended at `now`.
    void ended(const Attempt& attempt, double now, Outcome outcome);
    // The listening is over at `now`: the budget runs from here.
    void listeningEnded(double now);
    // Whether the fetching is over at `now`: the listening is, nothing runs,
    // and the budget is spent or nothing waits.
    bool over(double now) const;
    // When the budget is spent; none while the search listens.
    std::optional<double> deadline() const { return deadline_; }
    size_t underWay() const { return underWay_; }
    // The URLs that described a renderer.
    const std::set<std::string>& responders() const { return responders_; }

private:
    bool retriesMayStart() const { return !deadline_ ? false : retriesUnderWay_ < kParallel / 2; }

    LocationQuota quota_;
    std::optional<double> deadline_;
    size_t underWay_ = 0;
    size_t retriesUnderWay_ = 0;
    std::set<std::string> responders_;
};

}  // namespace quavel
