// What one search keeps of a flood of answers: every host's share, room for
// a renderer that answers late, and the renderers found before.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
            quota.offer(url(h, n), host(h), at);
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
        quota.offer(kRenderer, "10.0.0.200", c.rendererAt);
        quota.offer(kRenderer, "10.0.0.200", c.rendererAt);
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
    for (int n = 0; n < 10; ++n) quota.offer("http://10.0.0.200:8080/" + std::to_string(n) + ".xml", "10.0.0.200", 3);
    flood(quota, 300, 1, 3, false);
    quota.offer(kRenderer, "10.0.0.200", 3);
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
            quota.offer("http://" + named + ":80/" + std::to_string(i) + ".xml", sender, 2, c.floodLocal);
        }
        quota.offer(kRenderer, "10.0.0.200", 2, true);
        const std::vector<std::string> kept = quota.kept();
        EXPECT_EQ(std::count(kept.begin(), kept.end(), kRenderer), 1);
        EXPECT_EQ(kept.size() - 1, c.floodKept);
    }
}

}  // namespace
}  // namespace quavel
