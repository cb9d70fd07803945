#pragma once
// Which description URLs one SSDP search keeps of the answers it hears, and
// which is fetched next. Any host of the network can forge an answer's
// sender, and a LOCATION must name its sender's own address, so everything is
// counted by the host a URL names, whatever port or path it names, and what
// one host does costs no other host anything but its fair turn:
//  - a host has kPerHost places: fetches of its URLs under way at once; no
//    other host's answers take them;
//  - an answer that finds no place free waits among its host's answers to
//    be offered again, at most kWaiting; a place that frees goes to the one
//    that waited longest. Once they are full, a URL named again in the
//    search takes the place of one named once, or failing that of one drawn
//    at random, and a URL named once waits no more. So a host naming paths
//    slower than its places drain holds no answer back for long, one naming
//    each new path once holds back no URL it names again, as a renderer
//    does at each sending of the search, and one naming paths faster than
//    that cannot tell which of them will be fetched;
//  - a URL whose fetch ended takes no place again in the search;
//  - the next fetch goes to the host whose fetches took the least time so
//    far (those under way counted as they run), counted in steps of kStep,
//    so a host whose fetches hang waits behind every host whose fetches end
//    quickly; among hosts served as little, the one whose answers began to
//    wait last. A host thus waits for at most a step of fetches of every
//    other host before its own turn, and a renderer answering late is not
//    held behind hosts that have been waiting since the search began;
//  - a URL of a renderer found before (`known`) is always kept, and fetched
//    first.
// At most kHosts hosts are kept in one search; a new one beyond them takes
// the record of a host that holds nothing, or, when its sender is on this
// machine's own networks, of a host from elsewhere that has no fetch under
// way.
// A fetch that ran out of its short first try (retry()) waits to be tried
// again, with the full time, only once no first try waits; a host tries one
// again at a time.
// Not thread-safe: one search's own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quavel {

class LocationQuota {
public:
    static constexpr size_t kPerHost = 8;
    static constexpr size_t kWaiting = 16;
    // Fetches that timed out on their first try, kept per host to be tried again.
    static constexpr size_t kRetries = 2;
    static constexpr size_t kHosts = 256;
    // Seconds of fetches that count as one step of a host's turns: half a first try's.
    static constexpr double kStep = 0.25;
    // The URLs of a host heard, and those whose fetch ended (to take no
    // place again), are remembered in two turns of this many each: the older
    // is forgotten as a third begins.
    static constexpr size_t kRemembered = 512;

    // `seed` draws the random choices.
    LocationQuota(std::set<std::string> known, uint64_t seed);

    // An answer naming `url`; `local`: its sender is on a network this
    // machine is on. True when the URL is new to its host (or known) and
    // waits to be fetched.
    bool offer(const std::string& url, bool local = true);

    struct Turn {
        std::string url;
        bool known = false;  // of a renderer found before
        bool retry = false;  // timed out on its first try
        double started = 0;
    };
    // The next URL to fetch at `now` (seconds on the caller's clock), marked
    // as under way; with `retries`, a URL to try again when no first try
    // waits. None while nothing waits.
    std::optional<Turn> next(double now, bool retries);
    // The fetch of `turn` ended at `now`: its place is freed, and its URL
    // takes none again.
    void ended(const Turn& turn, double now);
    // The first try of `turn` ran out of time at `now`: as ended(), and the
    // URL waits to be tried again (a retry's does not).
    void retry(const Turn& turn, double now);

    // Whether a URL waits for its first try.
    bool waiting() const { return waiting_ > 0; }
    // Whether next() has a first try: one waits whose host has a place free.
    bool startable() const;
    // Whether next() has a retry (a host tries one again at a time).
    bool retrying() const;
    // The URLs waiting or under way: the known ones, then each host's as its host came.
    std::vector<std::string> kept() const;

    // The host a URL names, in lower case; "" for no URL with a host.
    static std::string hostOf(std::string_view url);

private:
    // Hashes of URLs, remembered in two turns of kRemembered.
    struct Remembered {
        std::unordered_set<size_t> turns[2];
        bool has(size_t hash) const { return turns[0].count(hash) || turns[1].count(hash); }
        void add(size_t hash);
    };
    struct Host {
        std::string name;
        std::vector<std::string> waiting;  // the longest waiting first
        std::vector<bool> again;           // of each waiting, whether it was named again
        std::vector<std::string> retries;
        std::vector<std::string> fetching;  // under way
        bool retryUnderWay = false;
        uint64_t waitingSince = 0;  // the answer that found its waiting empty
        bool local = false;
        double spent = 0;      // seconds of fetches that ended
        double startedSum = 0;  // the start times of those under way
        Remembered heard, done;
        bool mayStart() const { return !waiting.empty() && fetching.size() < kPerHost; }
        bool mayRetry() const { return !retries.empty() && !retryUnderWay; }
        bool holdsNothing() const { return waiting.empty() && fetching.empty() && retries.empty(); }
        // Seconds of fetches so far at `now`, those under way included.
        double served(double now) const { return spent + double(fetching.size()) * now - startedSum; }
    };

    Host* hostFor(const std::string& host, bool local);
    // Frees the place `turn` held at `now`; its host, if any.
    Host* release(const Turn& turn, double now);
    // Whether `h` holds `url`, which was named again.
    bool holds(Host& h, const std::string& url) const;
    // Lets `url` of `h`, named again or not, wait when it finds room.
    bool wait(Host& h, const std::string& url, bool again);
    size_t draw(size_t n);

    const std::set<std::string> known_;
    std::vector<std::string> knownWaiting_;
    std::set<std::string> knownHeard_;
    std::map<std::string, Host> hosts_;
    std::vector<Host*> order_;        // of hosts_, as first heard
    size_t waiting_ = 0;              // first tries waiting, known ones included
    uint64_t answers_ = 0;            // offered so far
    std::mt19937_64 random_;
};

}  // namespace quavel
