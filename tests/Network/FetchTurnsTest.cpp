// One search's description fetches on a made clock, over the real turns and
// quota: a renderer answering each sending of the search is described within
// 10 s beside adversaries drawn at random (other hosts up to 250, paths
// forged from its own address, hanging or failing descriptions), and beside
// the forgeries that hid it before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Network/FetchTurns.h"

namespace quavel {
namespace {

constexpr double kListening = 3;  // the search listens this long
constexpr double kWithin = 10;
// The search's datagrams: two targets, sent three times over the first second.
constexpr double kSendings[] = {0, 0, 0.5, 0.5, 1.0, 1.0};
constexpr double kMX = 2;
const std::string kRenderer = "http://10.0.0.200:49152/description.xml";
const std::string kRendererHost = "10.0.0.200";

// How fetching a URL goes.
struct Reply {
    enum Kind { Hangs, Fails, Describes } kind = Hangs;
    double after = 0;  // seconds, for Fails and Describes
};

// One search on a made clock: answers heard at set times, fetches that take
// the time their Reply says (or their attempt's, if shorter).
class Search {
public:
    explicit Search(uint64_t seed) : turns_({}, seed) {}

    void answer(double at, const std::string& url, bool local = true) {
        if (at < kListening) answers_.emplace(at, std::make_pair(url, local));
    }
    std::function<Reply(const std::string& url)> reply;
    // A fetch of `url` that did not describe a renderer ended at `now`.
    std::function<void(const std::string& url, double now)> givenUp = [](const std::string&, double) {};

    // Runs the search until the fetching is over; when the renderer was described.
    std::optional<double> run() {
        struct Flight {
            FetchTurns::Attempt attempt;
            FetchTurns::Outcome outcome;
        };
        std::multimap<double, Flight> flights;
        std::optional<double> described;
        bool listening = true;
        double now = 0;
        for (;;) {
            double t = std::numeric_limits<double>::infinity();
            if (listening) t = std::min(answers_.empty() ? kListening : answers_.begin()->first, kListening);
            if (!flights.empty()) t = std::min(t, flights.begin()->first);
            if (t == std::numeric_limits<double>::infinity()) break;
            now = t;
            if (listening && now >= kListening) {
                listening = false;
                turns_.listeningEnded(now);
            }
            while (listening && !answers_.empty() && answers_.begin()->first <= now) {
                turns_.offer(answers_.begin()->second.first, answers_.begin()->second.second);
                answers_.erase(answers_.begin());
            }
            while (!flights.empty() && flights.begin()->first <= now) {
                const Flight f = flights.begin()->second;
                flights.erase(flights.begin());
                turns_.ended(f.attempt, now, f.outcome);
                if (f.outcome == FetchTurns::Outcome::Described) {
                    if (f.attempt.turn.url == kRenderer && !described) described = now;
                } else {
                    givenUp(f.attempt.turn.url, now);
                }
            }
            while (std::optional<FetchTurns::Attempt> attempt = turns_.start(now)) {
                const Reply r = reply(attempt->turn.url);
                const bool inTime = r.kind != Reply::Hangs && r.after < attempt->timeout;
                const FetchTurns::Outcome outcome = !inTime ? FetchTurns::Outcome::TimedOut
                                                    : r.kind == Reply::Describes ? FetchTurns::Outcome::Described
                                                                                 : FetchTurns::Outcome::Failed;
                flights.emplace(now + (inTime ? r.after : attempt->timeout), Flight{*attempt, outcome});
            }
            EXPECT_LE(flights.size(), FetchTurns::kParallel);
            if (!listening && turns_.over(now)) break;
        }
        return described;
    }

private:
    FetchTurns turns_;
    std::multimap<double, std::pair<std::string, bool>> answers_;
};

std::string other(int i) { return "10.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250); }
std::string path(const std::string& host, int port, long n) {
    return "http://" + host + ":" + std::to_string(port) + "/p" + std::to_string(n) + ".xml";
}

// The renderer answers each datagram of the search within its MX.
void rendererAnswers(Search& search, std::mt19937_64& random) {
    std::uniform_real_distribution<double> late(0, kMX - 0.01);
    for (double sent : kSendings) search.answer(sent + late(random), kRenderer);
}

// Forgeries drawn at random: counts, repetitions, timing, senders (the
// renderer's own address and up to 250 others), hanging or failing
// descriptions. The renderer's own server refuses a forged path of it in
// 0.5–3 ms. Its address names fewer other paths than a host keeps waiting,
// or, beside at most 50 other hosts, paths anew slower than half what its
// host's share of the fetchers drains (every other host pressing): beyond
// that, which of its paths is fetched is left to chance, and that is not
// drawn here.
// `byHost`: how each other host's descriptions answer; `fresh`: paths named anew so far.
std::string adversary(Search& search, std::mt19937_64& random, std::map<std::string, Reply>& byHost, long& fresh) {
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    std::string told;
    const int own = integer(0, 2);  // none, a few paths named again and again, fresh paths
    const int shape = integer(0, 2);
    const int hosts = own == 2 ? integer(0, 50)
                      : shape == 0 ? integer(200, 250)
                      : shape == 1 ? integer(0, 10)
                                   : integer(0, 250);
    for (int i = 0; i < hosts; ++i) {
        const std::string host = other(i);
        const bool local = uniform(0, 1) < 0.8;
        const bool freshPaths = uniform(0, 1) < 0.5;
        const int paths = integer(1, 20), times = integer(1, 4);
        const int kind = integer(0, 2);
        byHost[host] = kind == 0 ? Reply{Reply::Hangs} : Reply{Reply::Fails, kind == 1 ? uniform(0, 0.3) : uniform(0, 0.005)};
        const auto name = [&, host, local, freshPaths, paths, times](double at, int k) {
            for (int t = 0; t < times; ++t)
                search.answer(at + uniform(0, 0.01), path(host, 8080, freshPaths ? ++fresh + 1000 : k % paths), local);
        };
        if (uniform(0, 1) < 0.5) {
            for (double sent : kSendings)
                for (int k = 0; k < paths; ++k) name(sent + uniform(0, kMX), k);
        } else {
            const double every = uniform(0.01, 0.1);
            int k = 0;
            for (double at = uniform(0, 1); at < kListening; at += every) name(at, k++);
        }
    }
    // Hosts given up name another path at once.
    const bool rename = uniform(0, 1) < 0.5;
    if (rename)
        search.givenUp = [&search, &fresh](const std::string& url, double now) {
            const std::string host = LocationQuota::hostOf(url);
            if (host != kRendererHost) search.answer(now, path(host, 8080, ++fresh + 1000));
        };
    told = std::to_string(hosts) + " other hosts" + (rename ? ", naming another path when given up" : "");
    if (own == 1) {
        const int paths = integer(1, int(LocationQuota::kWaiting) - 1), times = integer(1, 4);
        const bool atOnce = uniform(0, 1) < 0.5;
        for (double sent : kSendings)
            for (int k = 0; k < paths; ++k)
                for (int t = 0; t < times; ++t)
                    search.answer(sent + (atOnce ? 0 : uniform(0, kMX)), path(kRendererHost, 49152, k));
        told += "; " + std::to_string(paths) + " paths from its address, each " + std::to_string(times) + "× a datagram";
    } else if (own == 2) {
        const double share = std::min(double(LocationQuota::kPerHost), double(FetchTurns::kParallel) / (hosts + 1));
        const double rate = uniform(1, share / 0.003 / 2);
        const int times = integer(1, 3);
        long k = 0;
        for (double at = 0; at < kListening; at += 1 / rate, ++k)
            for (int t = 0; t < times; ++t) search.answer(at, path(kRendererHost, 49152, 1000000 + k));
        told += "; " + std::to_string(int(rate)) + " fresh paths a second from its address, each " +
                std::to_string(times) + "×";
    }
    return told;
}

// Rounds drawn from QUAVEL_SEED (a fixed one by default, so CI runs the same
// rounds each time); QUAVEL_ROUNDS of them (60 by default).
TEST(FetchTurns, ARendererIsDescribedWithin10SecondsBesideARandomAdversary) {
    const char* seedText = std::getenv("QUAVEL_SEED");
    const char* roundsText = std::getenv("QUAVEL_ROUNDS");
    const uint64_t base = seedText ? std::strtoull(seedText, nullptr, 10) : 20261217;
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 30;
    for (int round = 0; round < rounds; ++round) {
        const uint64_t seed = base + uint64_t(round);
        std::mt19937_64 random(seed);
        Search search(seed);
        std::map<std::string, Reply> byHost;
        long fresh = 0;
        rendererAnswers(search, random);
        const double describes = std::uniform_real_distribution<double>(0.001, 0.05)(random);
        const std::string told = adversary(search, random, byHost, fresh);
        std::uniform_real_distribution<double> refusal(0.0005, 0.003);
        search.reply = [&](const std::string& url) {
            if (url == kRenderer) return Reply{Reply::Describes, describes};
            const std::string host = LocationQuota::hostOf(url);
            if (host == kRendererHost) return Reply{Reply::Fails, refusal(random)};
            return byHost.at(host);
        };
        const std::optional<double> described = search.run();
        EXPECT_TRUE(described && *described <= kWithin)
            << "seed " << seed << " (QUAVEL_SEED=" << seed << " QUAVEL_ROUNDS=1): " << told << "; described "
            << (described ? std::to_string(*described) + " s" : std::string("never"));
    }
}

// The forgeries that hid the renderer, on the made clock: it is described
// within 10 s of the search, each time.
TEST(FetchTurns, ARendererIsDescribedWithin10SecondsBesideTheForgeriesThatHidIt) {
    struct Case {
        const char* name;
        int hanging;        // hosts of its /24 naming a description that hangs, twice at each datagram
        int ownPaths;       // paths of its server forged from its address, twice at each datagram
        double freshRate;   // paths forged anew from its address a second
        int named;          // times each of them is named
        double refused;     // seconds its server takes to refuse a forged path
    } cases[] = {
        {"100 hanging hosts and 8 of its paths, each named twice", 100, 8, 0, 2, 0.002},
        {"250 hanging hosts and 15 of its paths", 250, 15, 0, 2, 0.002},
        {"3,000 fresh paths a second from its address, each named twice", 0, 0, 3000, 2, 0.002},
        {"3,000 fresh paths a second from its address, each refused 0.2 s late", 0, 0, 3000, 1, 0.2},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            std::mt19937_64 random(seed);
            Search search(seed);
            rendererAnswers(search, random);
            for (double sent : kSendings) {
                for (int h = 0; h < c.hanging; ++h)
                    for (int t = 0; t < 2; ++t) search.answer(sent + 0.001, path(other(h), 8080, 0));
                for (int k = 0; k < c.ownPaths; ++k)
                    for (int t = 0; t < 2; ++t) search.answer(sent + 0.001, path(kRendererHost, 49152, k));
            }
            long k = 0;
            for (double at = 0; c.freshRate > 0 && at < kListening; at += 1 / c.freshRate, ++k)
                for (int t = 0; t < c.named; ++t) search.answer(at, path(kRendererHost, 49152, 1000000 + k));
            search.reply = [&](const std::string& url) {
                if (url == kRenderer) return Reply{Reply::Describes, 0.01};
                if (LocationQuota::hostOf(url) == kRendererHost) return Reply{Reply::Fails, c.refused};
                return Reply{Reply::Hangs};
            };
            const std::optional<double> described = search.run();
            EXPECT_TRUE(described && *described <= kWithin)
                << (described ? std::to_string(*described) + " s" : std::string("never"));
        }
    }
}

}  // namespace
}  // namespace quavel
