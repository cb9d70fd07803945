// What one search keeps of the answers it hears and which it fetches next:
// each host holds what its own answers leave and no more, an answer that
// found no place is fetched once one frees, a host whose fetches hang waits
// behind those whose fetches end, and renderers found before come first.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Network/LocationQuota.h"

namespace quavel {
namespace {

const std::string kRenderer = "http://10.0.0.200:49152/description.xml";

std::string url(const std::string& host, int n, int port = 8080) {
    return "http://" + host + ":" + std::to_string(port) + "/" + std::to_string(n) + ".xml";
}
std::string other(int i) { return "10.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250); }

// The URLs kept, by host.
std::map<std::string, size_t> perHost(const LocationQuota& quota) {
    std::map<std::string, size_t> out;
    for (const std::string& u : quota.kept()) ++out[LocationQuota::hostOf(u)];
    return out;
}

// Floods of other hosts, and of other paths named from the renderer's own
// address, however many and however often: the renderer's URL is kept, and
// no host keeps more than its own share.
TEST(LocationQuota, AHostKeepsWhatItsOwnAnswersLeaveAndNoMore) {
    struct Case {
        const char* name;
        int hosts, each, times;  // other hosts, paths each, times each is named
        int ownPaths;            // other paths named from the renderer's address before it
    };
    const std::vector<Case> cases = {
        {"255 hosts × 40 paths at once", 255, 40, 1, 0},
        {"100 hosts × 8 paths, each twice", 100, 8, 2, 0},
        {"514 ports of one host", 1, 514, 1, 0},
        {"8 of its own paths twice, beside 100 hosts naming one path twice", 100, 1, 2, 8},
        {"its own 15 paths four times", 0, 0, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationQuota quota({}, 1);
        for (int t = 0; t < c.times; ++t) {
            for (int n = 0; n < c.each; ++n)
                for (int h = 0; h < c.hosts; ++h) quota.offer(c.hosts == 1 ? url(other(0), 0, 10000 + n) : url(other(h), n));
            for (int k = 0; k < c.ownPaths; ++k) quota.offer(url("10.0.0.200", k, 49152));
        }
        EXPECT_TRUE(quota.offer(kRenderer));
        const std::vector<std::string> kept = quota.kept();
        EXPECT_EQ(std::count(kept.begin(), kept.end(), kRenderer), 1);
        for (const auto& [host, count] : perHost(quota)) EXPECT_LE(count, LocationQuota::kWaiting) << host;
    }
}

// Other paths forged from the renderer's own address, named first and each
// twice, hold its host's places while they are fetched; the renderer's
// answer waits, and is fetched once one of them ends, whatever the other
// hosts' fetches do meanwhile.
TEST(LocationQuota, AnAnswerThatFoundNoPlaceIsFetchedOnceOneFrees) {
    LocationQuota quota({}, 7);
    for (int h = 0; h < 100; ++h)
        for (int t = 0; t < 2; ++t) quota.offer(url(other(h), 0));
    std::vector<LocationQuota::Turn> forged;
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < int(LocationQuota::kPerHost); ++k) quota.offer(url("10.0.0.200", k, 49152));
    // Every host gets its first turn; the renderer's host fills its places.
    std::vector<LocationQuota::Turn> hanging;
    while (std::optional<LocationQuota::Turn> turn = quota.next(0, false)) {
        (LocationQuota::hostOf(turn->url) == "10.0.0.200" ? forged : hanging).push_back(*turn);
    }
    EXPECT_EQ(forged.size(), LocationQuota::kPerHost);
    EXPECT_EQ(hanging.size(), 100u);
    EXPECT_TRUE(quota.offer(kRenderer));
    quota.offer(kRenderer);
    EXPECT_FALSE(quota.startable()) << "no place free";
    quota.ended(forged.front(), 0.01);
    const std::optional<LocationQuota::Turn> next = quota.next(0.01, false);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->url, kRenderer);
    EXPECT_FALSE(quota.offer(forged.front().url)) << "a path whose fetch ended takes no place again";
}

// The next fetch goes to the host served least: a host heard late before
// every host already served, and a host whose fetch hung half a second
// behind one whose fetch took 5 ms, until the places of that one are full.
TEST(LocationQuota, TheHostServedLeastIsFetchedNext) {
    LocationQuota quota({}, 3);
    for (const char* host : {"10.0.0.66", "10.0.0.77"})
        for (int n = 0; n < 20; ++n) quota.offer(url(host, n));
    const auto next = [&](double now) {
        const std::optional<LocationQuota::Turn> turn = quota.next(now, false);
        return turn ? *turn : LocationQuota::Turn{"none"};
    };
    // Both untouched: each takes a place in turn, whichever first.
    const LocationQuota::Turn a = next(0), b = next(0.001);
    EXPECT_NE(LocationQuota::hostOf(a.url), LocationQuota::hostOf(b.url));
    // A renderer heard later comes before both, which have fetches under way.
    quota.offer(kRenderer);
    const LocationQuota::Turn renderer = next(0.1);
    EXPECT_EQ(renderer.url, kRenderer);
    quota.ended(renderer, 0.11);
    // One of them hung half a second, the other took 5 ms.
    const LocationQuota::Turn& slow = LocationQuota::hostOf(a.url) == "10.0.0.66" ? a : b;
    const LocationQuota::Turn& quick = &slow == &a ? b : a;
    quota.ended(quick, quick.started + 0.005);
    quota.ended(slow, slow.started + 0.5);
    for (size_t i = 0; i < LocationQuota::kPerHost; ++i)
        EXPECT_EQ(LocationQuota::hostOf(next(0.6).url), "10.0.0.77") << i;
    EXPECT_EQ(LocationQuota::hostOf(next(0.6).url), "10.0.0.66") << "the other's places are full";
}

// A renderer found before is kept past its host's share, and fetched first,
// with nothing counted against its host.
TEST(LocationQuota, AKnownRendererIsKeptAndFetchedFirst) {
    LocationQuota quota({kRenderer}, 5);
    for (int n = 0; n < 40; ++n) quota.offer(url("10.0.0.200", n, 49152));
    for (int h = 0; h < 300; ++h) quota.offer(url(other(h), 0));
    EXPECT_TRUE(quota.offer(kRenderer));
    EXPECT_FALSE(quota.offer(kRenderer)) << "once";
    const std::optional<LocationQuota::Turn> turn = quota.next(0, false);
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(turn->url, kRenderer);
    EXPECT_TRUE(turn->known);
}

// Beyond kHosts hosts, a new one takes the record of a host that holds
// nothing; failing that, one whose sender is on this machine's networks
// takes one of a host from elsewhere with no fetch under way; else it is
// refused.
TEST(LocationQuota, ANewHostBeyondTheBoundTakesTheRecordOfOneThatHoldsNothing) {
    struct Case {
        const char* name;
        bool othersDone;   // the other hosts' URLs were fetched
        bool othersLocal;  // their senders are on this machine's networks
        bool rendererKept;
    } cases[] = {
        {"the others' fetches ended", true, true, true},
        {"the others wait, from elsewhere", false, false, true},
        {"the others wait, on this machine's networks", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationQuota quota({}, 9);
        for (int h = 0; h < int(LocationQuota::kHosts); ++h) quota.offer(url(other(h), 0), c.othersLocal);
        if (c.othersDone)
            while (std::optional<LocationQuota::Turn> turn = quota.next(0, false)) quota.ended(*turn, 0.1);
        EXPECT_EQ(quota.offer(kRenderer, true), c.rendererKept);
        EXPECT_EQ(perHost(quota).count("10.0.0.200"), c.rendererKept ? 1u : 0u);
    }
}

// A first try that ran out of time frees its place at once and is tried
// again only when no first try can start, one at a time for a host.
TEST(LocationQuota, AFirstTryThatRanOutOfTimeIsTriedAgainWhenNoFirstTryWaits) {
    LocationQuota quota({}, 11);
    for (int n = 0; n < 3; ++n) quota.offer(url("10.0.0.66", n));
    std::vector<LocationQuota::Turn> first;
    while (std::optional<LocationQuota::Turn> turn = quota.next(0, true)) first.push_back(*turn);
    ASSERT_EQ(first.size(), 3u);
    for (const LocationQuota::Turn& t : first) quota.retry(t, 0.5);
    quota.offer(kRenderer);
    std::optional<LocationQuota::Turn> turn = quota.next(0.5, true);
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(turn->url, kRenderer) << "a first try before any retry";
    turn = quota.next(0.5, true);
    ASSERT_TRUE(turn.has_value());
    EXPECT_TRUE(turn->retry);
    EXPECT_FALSE(quota.next(0.5, true).has_value()) << "one retry of a host at a time";
    quota.ended(*turn, 4.5);
    turn = quota.next(4.5, true);
    ASSERT_TRUE(turn.has_value());
    EXPECT_TRUE(turn->retry);
    quota.retry(*turn, 8.5);
    EXPECT_FALSE(quota.next(8.5, true).has_value()) << LocationQuota::kRetries << " kept, each tried again once";
}

TEST(LocationQuota, APlaceIsCountedByTheHostAURLNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://10.0.0.7:49152/description.xml", "10.0.0.7"},
        {"http://10.0.0.7/description.xml", "10.0.0.7"},
        {"http://10.0.0.7:80/description.xml", "10.0.0.7"},
        {"HTTP://User@Host.Example:8080/x", "host.example"},
        {"http://[fe80::1]:1400/x", "[fe80::1]"},
        {"http://10.0.0.7?x=1:2", "10.0.0.7"},
        {"no url", ""},
    };
    for (const auto& [u, host] : cases) EXPECT_EQ(LocationQuota::hostOf(u), host) << u;
}

}  // namespace
}  // namespace quavel
