// What one search keeps of a flood of answers: every server's share, room
// for a renderer that answers late, the renderers found before, and which
// come first to be fetched.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Network/LocationQuota.h"

namespace quavel {
namespace {

constexpr double kWindow = 2;
const std::string kRenderer = "http://10.0.0.200:49152/description.xml";

std::string host(int i) { return "10.0.1." + std::to_string(i); }
std::string url(int i, int n) { return "http://" + host(i) + ":8080/" + std::to_string(n) + ".xml"; }

// `hosts` hosts each naming `each` URLs at `at` seconds, in turns or host by host.
void flood(LocationQuota& quota, int hosts, int each, double at, bool hostByHost) {
    for (int a = 0; a < (hostByHost ? hosts : each); ++a)
        for (int b = 0; b < (hostByHost ? each : hosts); ++b) {
            const int h = hostByHost ? a : b, n = hostByHost ? b : a;
            quota.offer(url(h, n), at);
        }
}

TEST(LocationQuota, EveryHostGetsItsShareAndALateRendererAPlace) {
    struct Case {
        const char* name;
        int hosts, each;
        bool hostByHost;
        std::set<std::string> known;
        double floodAt, rendererAt;
        bool rendererKept;
        size_t kept;  // places of the flood kept
    };
    const std::vector<Case> cases = {
        {"32 hosts × 8 at once, host by host; renderer at 0.5 s", 32, 8, true, {}, 0, 0.5, true, 128},
        {"32 hosts × 8 at once, in turns; renderer at 0.3 s", 32, 8, false, {}, 0, 0.3, true, 128},
        {"300 hosts × 1 at once; renderer at 1 s", 300, 1, false, {}, 0, 1.0, true, 128},
        {"16 hosts × 20 at once: eight of each; renderer at once", 16, 20, true, {}, 0, 0, true, 127},
        {"600 hosts × 1 at the window's end; renderer after them", 600, 1, false, {}, 2, 2, false, 256},
        {"600 hosts × 1 at the window's end; a known renderer after them", 600, 1, false, {kRenderer}, 2, 2, true, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationQuota quota(c.known, kWindow);
        flood(quota, c.hosts, c.each, c.floodAt, c.hostByHost);
        quota.offer(kRenderer, c.rendererAt);
        quota.offer(kRenderer, c.rendererAt);
        const std::vector<std::string> kept = quota.kept();
        const size_t renderers = size_t(std::count(kept.begin(), kept.end(), kRenderer));
        EXPECT_EQ(renderers, c.rendererKept ? 1u : 0u);
        EXPECT_EQ(kept.size() - renderers, c.kept);
        std::map<std::string, size_t> perHost;
        for (const std::string& u : kept)
            if (u != kRenderer) ++perHost[u.substr(7, u.find(':', 7) - 7)];
        const auto [fewest, most] = std::minmax_element(perHost.begin(), perHost.end(),
                                                        [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_LE(most->second, LocationQuota::kPerHost);
        if (int(perHost.size()) == c.hosts) {
            EXPECT_LE(most->second - fewest->second, 1u) << "shared evenly";
        }
    }
}

// A renderer found before is kept past its host's share and past the total.
TEST(LocationQuota, AKnownRendererIsKeptPastEveryBound) {
    LocationQuota quota({kRenderer}, kWindow);
    for (int n = 0; n < 10; ++n) quota.offer("http://10.0.0.200:8080/" + std::to_string(n) + ".xml", 3);
    flood(quota, 300, 1, 3, false);
    quota.offer(kRenderer, 3);
    const std::vector<std::string> kept = quota.kept();
    EXPECT_EQ(kept.size(), LocationQuota::kTotal + 1);
    EXPECT_EQ(kept.back(), kRenderer);
}

// Senders' addresses can be forged: 300 senders naming one host's URLs hold
// that host's share, and senders from outside this machine's networks give
// way to one on them.
TEST(LocationQuota, ForgedSendersCrowdOutNoRendererOfTheNetwork) {
    struct Case {
        const char* name;
        bool oneUrlHost;   // every sender names URLs on 10.0.0.66
        bool floodLocal;   // the senders are on this machine's networks
        size_t floodKept;
    } cases[] = {
        {"300 senders naming one host", true, true, LocationQuota::kPerHost},
        {"600 senders from elsewhere", false, false, LocationQuota::kTotal - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationQuota quota({}, kWindow);
        for (int i = 0; i < (c.oneUrlHost ? 300 : 600); ++i) {
            const std::string sender = "172.16." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
            const std::string named = c.oneUrlHost ? "10.0.0.66" : sender;
            quota.offer("http://" + named + ":80/" + std::to_string(i) + ".xml", 2, c.floodLocal);
        }
        quota.offer(kRenderer, 2, true);
        const std::vector<std::string> kept = quota.kept();
        EXPECT_EQ(std::count(kept.begin(), kept.end(), kRenderer), 1);
        EXPECT_EQ(kept.size() - 1, c.floodKept);
    }
}

// A renderer that answers late beside hosts of its own network that forge
// answers: 251 other addresses of its /24 answering every 10 ms, each answer
// a new URL or the same again, and 8 URLs forged from the renderer's own
// address on a port where nothing answers, sent before it and found dead
// when fetched. The renderer is kept, and fetched before every flooding host.
TEST(LocationQuota, ALateRendererIsKeptAndFetchedFirstBesideForgedAnswers) {
    struct Case {
        const char* name;
        bool flood;       // 251 addresses answering every 10 ms
        bool newUrls;     // each flooding answer names a new URL
        bool forged;      // 8 URLs on the renderer's address, a dead port, first
        double rendererAt;
    } cases[] = {
        {"a flood of new URLs; renderer at 0.3 s", true, true, false, 0.3},
        {"a flood of the same URLs again and again; renderer at 1 s", true, false, false, 1.0},
        {"8 forged on its address; renderer at 0.6 s", false, false, true, 0.6},
        {"both; renderer at 0.6 s", true, true, true, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationQuota quota({}, kWindow);
        const auto forged = [](int k) { return "http://10.0.0.200:9/" + std::to_string(k) + ".xml"; };
        if (c.forged)
            for (int k = 0; k < 8; ++k) quota.offer(forged(k), 0);
        for (int tick = 0; tick <= 200; ++tick) {
            const double at = tick * 0.01;
            if (c.forged && tick == 5)
                for (int k = 0; k < 8; ++k) quota.failed(forged(k));
            if (c.flood)
                for (int h = 2; h <= 252; ++h)
                    if (h != 200) quota.offer("http://10.0.0." + std::to_string(h) + ":8080/" + std::to_string(c.newUrls ? tick : 0) + ".xml", at);
            if (tick == int(c.rendererAt * 100)) {
                quota.offer(kRenderer, at);
                quota.offer(kRenderer, at);
            }
        }
        const std::vector<std::string> kept = quota.kept();
        const auto renderer = std::find(kept.begin(), kept.end(), kRenderer);
        if (renderer == kept.end()) {
            ADD_FAILURE() << "not kept";
            continue;
        }
        const auto firstFlooding = std::find_if(kept.begin(), kept.end(), [](const std::string& u) {
            return u.find(":8080/") != std::string::npos;
        });
        EXPECT_LT(renderer - kept.begin(), firstFlooding - kept.begin()) << "fetched before the flood";
        EXPECT_LE(kept.size(), LocationQuota::kTotal);
    }
}

// A host naming a new port in each answer holds one host's share; a place
// whose description could not be had goes to the next answer, and its URL
// takes none again.
TEST(LocationQuota, PlacesAreCountedByHostAndFreedWhenTheirFetchFails) {
    const auto at = [](const std::string& host, int port, const std::string& path) {
        return "http://" + host + ":" + std::to_string(port) + "/" + path;
    };
    {
        SCOPED_TRACE("514 ports of one address, then a renderer at 0.5 s");
        LocationQuota quota({}, kWindow);
        size_t taken = 0;
        for (int i = 0; i < 514; ++i) taken += quota.offer(at("10.0.0.66", 10000 + i, "d.xml"), 0);
        EXPECT_EQ(taken, LocationQuota::kPerHost);
        EXPECT_TRUE(quota.offer(kRenderer, 0.5));
    }
    {
        SCOPED_TRACE("its own address names 8 other paths on its server first");
        LocationQuota quota({}, kWindow);
        std::vector<std::string> forged;
        for (int k = 0; k < 8; ++k) forged.push_back(at("10.0.0.200", 49152, std::to_string(k) + ".xml"));
        for (const std::string& u : forged) EXPECT_TRUE(quota.offer(u, 0));
        EXPECT_FALSE(quota.offer(kRenderer, 0.1)) << "the host's share is held";
        for (const std::string& u : forged) {
            EXPECT_EQ(quota.next(), u);
            quota.failed(u);
        }
        for (const std::string& u : forged) EXPECT_FALSE(quota.offer(u, 0.2)) << "failed once";
        EXPECT_TRUE(quota.offer(kRenderer, 0.6));
        EXPECT_EQ(quota.next(), kRenderer);
        EXPECT_FALSE(quota.waiting());
    }
}

// Two forgeries against a renderer answering late, over a search's three
// seconds with twelve fetches at a time: (a) its own address naming a new
// path of its own server in each of 3,000 answers a second, each path found
// missing 5 ms after its fetch starts, so each failure frees a place the
// next forged path takes; (b) 251 calm hosts whose descriptions hang (given
// up after half a second), half answering at once and the others one every
// 10 ms, each host whose fetch was given up naming a new path at once beside
// one not heard yet. The renderer answers each of the search's three
// sendings, 0.5 s late, once for each search target: it is fetched.
TEST(LocationQuota, ALateRendererIsFetchedBesideForgedPathsThatFailAndCalmHostsThatHang) {
    constexpr int kSlots = 12, kHosts = 251;
    constexpr double kTick = 0.001, kOwnPathFails = 0.005, kGivenUp = 0.5;
    for (const bool ownAddress : {true, false}) {
        SCOPED_TRACE(ownAddress ? "new paths from its own address" : "calm hosts that hang");
        LocationQuota quota({}, kWindow);
        struct Fetch {
            std::string url;
            double ends;
        };
        std::vector<Fetch> fetching;
        std::optional<double> fetched;  // when the renderer's fetch began
        int paths = 0, heard = 0;
        const auto calm = [&](int h, double at) {
            quota.offer("http://10.0.1." + std::to_string(h + 1) + ":8080/" + std::to_string(++paths) + ".xml", at);
        };
        for (int tick = 0; tick <= 3000 && !fetched; ++tick) {
            const double at = tick * kTick;
            for (auto f = fetching.begin(); f != fetching.end();) {
                if (f->ends > at) {
                    ++f;
                    continue;
                }
                quota.failed(f->url);
                if (!ownAddress) {
                    calm(std::stoi(LocationQuota::hostOf(f->url).substr(7)) - 1, at);  // "10.0.1." and its number
                    if (heard < kHosts) calm(heard++, at);
                }
                f = fetching.erase(f);
            }
            if (ownAddress) {
                for (int k = 0; k < 3; ++k)
                    quota.offer("http://10.0.0.200:49152/" + std::to_string(++paths) + ".xml", at);
            } else {
                for (; heard < kHosts && heard < kHosts / 2 + tick / 10; ++heard) calm(heard, at);
            }
            if (tick % 667 == 500) {
                quota.offer(kRenderer, at);
                quota.offer(kRenderer, at);
            }
            while (fetching.size() < size_t(kSlots)) {
                const std::optional<std::string> url = quota.next();
                if (!url) break;
                if (*url == kRenderer) fetched = at;
                fetching.push_back({*url, at + (ownAddress ? kOwnPathFails : kGivenUp)});
            }
        }
        if (!fetched) {
            ADD_FAILURE() << "never fetched";
            continue;
        }
        EXPECT_LT(*fetched, 2.0);
    }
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
    for (const auto& [url, host] : cases) EXPECT_EQ(LocationQuota::hostOf(url), host) << url;
}

}  // namespace
}  // namespace quavel
