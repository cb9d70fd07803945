/*
 * Sorts offered URLs into queues per host and hands them out one at a time by a fairness rank.
 * offer() queues a URL, next() moves it to its host's fetching list, and ended() or retry() must
 * follow with the same Turn, because release() finds the place by URL and settles the time by its
 * start. hosts_ owns the records and order_ points into them, so both change together. waiting_
 * must match the total length of the first-try queues, known URLs included.
 */
#include "Network/LocationQuota.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quavel {

// The authority "u@Box:80" gives "box": user part and port are cut, so different ports share one
// host record.
std::string LocationQuota::hostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    const size_t end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    // A bracketed IPv6 host keeps its closing bracket, hence the one character more.
    std::string host(authority.substr(0, end == std::string_view::npos ? end : end + (authority[end] == ']')));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

LocationQuota::LocationQuota(std::set<std::string> known, uint64_t seed) : known_(std::move(known)), random_(seed) {}

// n must be at least 1, as n - 1 would wrap around at 0.
size_t LocationQuota::draw(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

void LocationQuota::Remembered::add(size_t hash) {
    // The full newer set replaces the older one, so after the first swap between 512 and 1024
    // hashes are remembered.
    if (turns[0].size() >= kRemembered) turns[1] = std::exchange(turns[0], {});
    turns[0].insert(hash);
}

bool LocationQuota::holds(Host& h, const std::string& url) const {
    if (const auto it = std::find(h.waiting.begin(), h.waiting.end(), url); it != h.waiting.end()) {
        // The mark shields this URL in wait(), which evicts those named once first.
        h.again[size_t(it - h.waiting.begin())] = true;
        return true;
    }
    for (const auto* list : {&h.fetching, &h.retries})
        if (std::find(list->begin(), list->end(), url) != list->end()) return true;
    return false;
}

bool LocationQuota::wait(Host& h, const std::string& url, bool again) {
    if (h.waiting.size() >= kWaiting) {
        if (!again) return false;
        std::vector<size_t> once;
        for (size_t i = 0; i < h.waiting.size(); ++i)
            if (!h.again[i]) once.push_back(i);
        // With 16 waiting and 3 of them named once, one of those 3 goes; with none, any of the 16
        // may.
        const size_t gone = once.empty() ? draw(h.waiting.size()) : once[draw(once.size())];
        h.waiting.erase(h.waiting.begin() + std::ptrdiff_t(gone));
        h.again.erase(h.again.begin() + std::ptrdiff_t(gone));
        --waiting_;
    }
    // Stamped only when the queue was empty, so further answers do not improve the host's rank in
    // next().
    if (h.waiting.empty()) h.waitingSince = answers_;
    h.waiting.push_back(url);
    h.again.push_back(again);
    ++waiting_;
    return true;
}

LocationQuota::Host* LocationQuota::hostFor(const std::string& name, bool local) {
    if (const auto it = hosts_.find(name); it != hosts_.end()) {
        it->second.local = it->second.local || local;
        return &it->second;
    }
    if (hosts_.size() >= kHosts) {
        // A host that holds nothing gives its record up; failing that, for a
        // sender on this machine's networks, one from elsewhere with no fetch
        // under way. Drawn at random among them.
        const auto victimOf = [&](auto&& fits) {
            std::vector<Host*> candidates;
            for (Host* h : order_)
                if (fits(*h)) candidates.push_back(h);
            return candidates.empty() ? nullptr : candidates[draw(candidates.size())];
        };
        Host* victim = victimOf([](const Host& h) { return h.holdsNothing(); });
        if (!victim && local) victim = victimOf([](const Host& h) { return !h.local && h.fetching.empty(); });
        if (!victim) return nullptr;
        // The victim's queued URLs vanish with its record, so they must leave the total as well.
        waiting_ -= victim->waiting.size();
        order_.erase(std::find(order_.begin(), order_.end(), victim));
        // The key is copied because the name lies inside the record being erased.
        hosts_.erase(std::string(victim->name));
    }
    Host& h = hosts_[name];
    h.name = name;
    h.local = local;
    // std::map keeps its elements in place while others come and go, so this pointer holds until
    // the host itself is erased.
    order_.push_back(&h);
    return &h;
}

bool LocationQuota::offer(const std::string& url, bool local) {
    ++answers_;
    if (known_.count(url)) {
        // A known URL is queued once per search and needs no host record, so no host limit can
        // turn it away.
        if (!knownHeard_.insert(url).second) return false;
        knownWaiting_.push_back(url);
        ++waiting_;
        return true;
    }
    Host* h = hostFor(hostOf(url), local);
    if (!h) return false;
    const size_t hash = std::hash<std::string>{}(url);
    // holds() also marks a waiting URL as named again, even though the offer is then turned down.
    if (h->done.has(hash) || holds(*h, url)) return false;
    const bool again = h->heard.has(hash);
    // Recorded before wait() can refuse it, so a URL that found the queue full counts as named
    // again next time and may then evict another.
    if (!again) h->heard.add(hash);
    return wait(*h, url, again);
}

std::optional<LocationQuota::Turn> LocationQuota::next(double now, bool retries) {
    if (!knownWaiting_.empty()) {
        Turn turn{knownWaiting_.front(), true, false, now};
        knownWaiting_.erase(knownWaiting_.begin());
        --waiting_;
        return turn;
    }
    // The host served the fewest steps so far; among those, the one with the
    // fewest fetches under way, and then the one whose answers began to wait last.
    const auto least = [&](bool firstTries) {
        Host* best = nullptr;
        std::tuple<double, size_t, uint64_t> fewest;
        for (Host* h : order_) {
            if (firstTries ? !h->mayStart() : !h->mayRetry()) continue;
            // Served times of 0.30 and 0.45 s are both step 1 and tie, while 0.60 s is step 2 and
            // ranks behind. The complement turns the latest waitingSince into the smallest value,
            // so it wins the last tie.
            const std::tuple<double, size_t, uint64_t> rank{std::floor(h->served(now) / kStep), h->fetching.size(),
                                                            ~h->waitingSince};
            if (!best || rank < fewest) {
                best = h;
                fewest = rank;
            }
        }
        return best;
    };
    bool firstTries = true;
    Host* best = least(true);
    if (!best && retries) {
        firstTries = false;
        best = least(false);
    }
    if (!best) return std::nullopt;
    std::vector<std::string>& from = firstTries ? best->waiting : best->retries;
    Turn turn{from.front(), false, !firstTries, now};
    from.erase(from.begin());
    if (firstTries) {
        // again runs parallel to waiting, so both lose their front entry together.
        best->again.erase(best->again.begin());
        --waiting_;
    }
    best->retryUnderWay = best->retryUnderWay || turn.retry;
    best->fetching.push_back(turn.url);
    // The sum lets served() do without a list of start times: fetches begun at 10 and 11 give 2 *
    // 12 - 21 = 3 s at time 12.
    best->startedSum += now;
    return turn;
}

LocationQuota::Host* LocationQuota::release(const Turn& turn, double now) {
    if (turn.known) return nullptr;
    const auto it = hosts_.find(hostOf(turn.url));
    if (it == hosts_.end()) return nullptr;
    Host& h = it->second;
    const auto fetching = std::find(h.fetching.begin(), h.fetching.end(), turn.url);
    // A second call for the same turn normally ends here, so time and places are not settled
    // twice.
    if (fetching == h.fetching.end()) return nullptr;
    h.fetching.erase(fetching);
    h.startedSum -= turn.started;
    // The time moves from running to spent, so served() does not jump when a fetch ends.
    h.spent += now - turn.started;
    if (turn.retry) h.retryUnderWay = false;
    // Marked done even after a timeout: from here only the retries list can bring the URL back,
    // not a new offer.
    h.done.add(std::hash<std::string>{}(turn.url));
    return &h;
}

void LocationQuota::ended(const Turn& turn, double now) { release(turn, now); }

void LocationQuota::retry(const Turn& turn, double now) {
    Host* h = release(turn, now);
    // Needs a place that release() really freed; a timeout beyond the two kept per host is dropped
    // for good.
    if (h && !turn.retry && h->retries.size() < kRetries) h->retries.push_back(turn.url);
}

// Can be false while waiting() is true, when the hosts with queued URLs have all 8 places taken.
bool LocationQuota::startable() const {
    return !knownWaiting_.empty() ||
           std::any_of(order_.begin(), order_.end(), [](const Host* h) { return h->mayStart(); });
}

bool LocationQuota::retrying() const {
    return std::any_of(order_.begin(), order_.end(), [](const Host* h) { return h->mayRetry(); });
}

std::vector<std::string> LocationQuota::kept() const {
    // Known URLs come in the set's sorted order; within a host, those under way precede those
    // waiting.
    std::vector<std::string> out(knownHeard_.begin(), knownHeard_.end());
    for (const Host* h : order_) {
        out.insert(out.end(), h->fetching.begin(), h->fetching.end());
        out.insert(out.end(), h->waiting.begin(), h->waiting.end());
    }
    return out;
}

}  // namespace quavel
