// Discovery with a scripted search, descriptions and Chromecast browser:
// what it publishes and when.

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Network/CastBrowser.h"
#include "Network/LocationQuota.h"
#include "Network/NetworkDiscovery.h"
#include "Network/SSDP.h"

namespace quavel {
namespace {

NetworkDevice upnp(const std::string& id, const std::string& name) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    d.kind = NetworkDevice::UPnP{"http://10.0.0.1/" + id, std::nullopt};
    return d;
}

NetworkDevice cast(const std::string& id, const std::string& name) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    d.kind = NetworkDevice::Cast{};
    return d;
}

class ScriptedCasts : public CastBrowser {
public:
    // `gone`, when given, is set as it is destroyed.
    explicit ScriptedCasts(int* starts, Changed* out, bool* gone = nullptr) : starts_(starts), out_(out), gone_(gone) {}
    ~ScriptedCasts() override {
        if (gone_) *gone_ = true;
    }
    void start(Changed changed) override {
        ++*starts_;
        *out_ = std::move(changed);
    }

private:
    int* starts_;
    Changed* out_;
    bool* gone_;
};

std::vector<std::string> names(const NetworkDiscovery& d) {
    std::vector<std::string> out;
    for (const NetworkDevice& x : d.devices()) out.push_back(x.name + "/" + x.transportName());
    return out;
}

struct Harness {
    // Each search answers the URLs of the next script entry.
    std::vector<std::vector<std::string>> script;
    std::atomic<int> searches{0};
    std::map<std::string, NetworkDevice> descriptions;
    std::string slow;  // described 0.1 s late
    std::promise<void> gate;  // a search waits here while `gated`
    bool gated = false;
    int castStarts = 0;
    bool castsGone = false;
    CastBrowser::Changed casts;
    std::unique_ptr<NetworkDiscovery> discovery;

    Harness() {
        NetworkDiscovery::Sources s;
        auto future = gate.get_future().share();
        s.search = [this, future](const SSDP::Heard& heard) {
            const int n = searches++;
            if (gated) future.wait();
            if (size_t(n) < script.size())
                for (const std::string& url : script[size_t(n)]) heard(url, 0, true);
        };
        s.describe = [this](const std::string& url, double) -> UPnPDescription::Fetched {
            if (url == slow) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto it = descriptions.find(url);
            if (it == descriptions.end()) return {};
            return {it->second};
        };
        s.casts = std::make_unique<ScriptedCasts>(&castStarts, &casts, &castsGone);
        s.runTimer = false;
        discovery = std::make_unique<NetworkDiscovery>(std::move(s));
    }

    // Waits until the running search has been published.
    bool settle() {
        QSignalSpy spy(discovery.get(), &NetworkDiscovery::changed);
        while (discovery->searching())
            if (!spy.wait(20000)) return false;
        return true;
    }
};

// The Chromecast browser's thread (Avahi's) is the discovery's to end: the
// quit's stop ends it, and nothing starts it again.
TEST(NetworkDiscovery, TheQuitEndsTheChromecastBrowser) {
    Harness h;
    h.discovery->start();
    ASSERT_TRUE(h.settle());
    h.discovery->stop();
    EXPECT_TRUE(h.castsGone);
    h.discovery->start();
    EXPECT_EQ(h.castStarts, 1);
}

TEST(NetworkDiscovery, PublishesRenderersSortedAndDropsThoseThatGoQuiet) {
    Harness h;
    h.descriptions = {{"u1", upnp("uuid:1", "Zeta")}, {"u2", upnp("uuid:2", "alpha")},
                      {"u3", upnp("uuid:3", "Kitchen")}, {"bad", {}}};
    h.descriptions.erase("bad");
    h.script = {{"u1", "u2", "u3", "bad"}, {"u2"}};
    h.discovery->start();
    h.discovery->start();
    EXPECT_EQ(h.castStarts, 1) << "only the first start does anything";
    EXPECT_TRUE(h.discovery->searching());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(names(*h.discovery), (std::vector<std::string>{"Kitchen/UPnP/DLNA", "Zeta/UPnP/DLNA", "alpha/UPnP/DLNA"}));

    h.casts({cast("cc1", "Kitchen"), cast("cc2", "Bedroom")});
    EXPECT_EQ(names(*h.discovery), (std::vector<std::string>{"Bedroom/Chromecast", "Kitchen/Chromecast",
                                                             "Kitchen/UPnP/DLNA", "Zeta/UPnP/DLNA", "alpha/UPnP/DLNA"}));

    h.discovery->refresh();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(names(*h.discovery), (std::vector<std::string>{"Bedroom/Chromecast", "Kitchen/Chromecast", "alpha/UPnP/DLNA"}));
    h.casts({cast("cc2", "Bedroom")});
    EXPECT_EQ(names(*h.discovery), (std::vector<std::string>{"Bedroom/Chromecast", "alpha/UPnP/DLNA"}));
}

TEST(NetworkDiscovery, ARefreshDuringASearchStartsNoSecond) {
    Harness h;
    h.gated = true;
    h.descriptions = {{"u1", upnp("uuid:1", "One")}};
    h.script = {{"u1"}};
    h.discovery->start();
    h.discovery->refresh();
    h.discovery->refresh();
    h.gate.set_value();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.searches.load(), 1);
    EXPECT_EQ(names(*h.discovery), (std::vector<std::string>{"One/UPnP/DLNA"}));
}

// One host of the network answers a search with 160 LOCATIONs whose
// descriptions never come: the real renderer is listed while they still
// hang, and only a few of them are tried at all.
TEST(NetworkDiscovery, AHostNamingHundredsOfSlowDescriptionsHoldsNoRendererUp) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> hostileFetches{0};
    NetworkDiscovery::Sources s;
    s.search = [](const SSDP::Heard& heard) {
        for (int i = 0; i < 160; ++i) heard("http://10.0.0.66:8080/d" + std::to_string(i) + ".xml", 0, true);
        heard("http://10.0.0.1:49152/description.xml", 0, true);
    };
    s.describe = [&](const std::string& url, double) -> UPnPDescription::Fetched {
        if (url.starts_with("http://10.0.0.1:")) return {upnp("uuid:real", "Salón")};
        ++hostileFetches;
        released.wait();
        return {};
    };
    int castStarts = 0;
    CastBrowser::Changed casts;
    s.casts = std::make_unique<ScriptedCasts>(&castStarts, &casts);
    s.runTimer = false;
    NetworkDiscovery discovery(std::move(s));
    discovery.start();
    const std::vector<std::string> real{"Salón/UPnP/DLNA"};
    const bool listed = QTest::qWaitFor([&] { return names(discovery) == real; }, 20000);
    EXPECT_TRUE(discovery.searching()) << "the slow descriptions still hang";
    release.set_value();
    ASSERT_TRUE(listed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery.searching(); }, 20000));
    EXPECT_EQ(names(discovery), real);
    EXPECT_LE(size_t(hostileFetches.load()), LocationQuota::kPerHost + LocationQuota::kWaiting) << "of 160";
}

// A renderer's host that names other services before it: the search keeps
// the renderer's URL past its host's share, and discovery asks it, so it
// stays listed.
TEST(NetworkDiscovery, ARendererStaysListedWhenItsHostFirstNamesItsShareOfOtherServices) {
    Harness h;
    const std::string renderer = "http://10.0.0.7:49152/renderer.xml";
    h.descriptions = {{renderer, upnp("uuid:renderer", "Salón")}};
    std::vector<std::string> crowded;
    for (size_t i = 0; i < SSDP::kLocationsPerHost; ++i)
        crowded.push_back("http://10.0.0.7:8080/service" + std::to_string(i) + ".xml");
    crowded.push_back(renderer);  // kept by the search: it described a renderer before
    h.script = {{renderer}, crowded};
    h.discovery->start();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(names(*h.discovery), std::vector<std::string>{"Salón/UPnP/DLNA"});
    h.discovery->refresh();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(names(*h.discovery), std::vector<std::string>{"Salón/UPnP/DLNA"});
}

// A renderer slower than the first try is listed on its second, once every
// other URL had its first; the next search asks it first, with the full time.
TEST(NetworkDiscovery, ARendererSlowerThanTheFirstTryIsAskedAgainAndFirstNextTime) {
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> asked;
    NetworkDiscovery::Sources s;
    s.search = [&](const SSDP::Heard& heard) {
        heard("http://10.0.0.9/none.xml", 0, true);
        heard("http://10.0.0.1/slow.xml", 0, true);
    };
    s.describe = [&](const std::string& url, double timeout) -> UPnPDescription::Fetched {
        {
            std::lock_guard lock(mutex);
            asked.emplace_back(url, timeout);
        }
        if (url == "http://10.0.0.9/none.xml") return {};
        if (timeout < 1) return {std::nullopt, true};
        return {upnp("uuid:slow", "Lento")};
    };
    int castStarts = 0;
    CastBrowser::Changed casts;
    s.casts = std::make_unique<ScriptedCasts>(&castStarts, &casts);
    s.runTimer = false;
    NetworkDiscovery discovery(std::move(s));
    discovery.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery.searching(); }, 20000));
    EXPECT_EQ(names(discovery), std::vector<std::string>{"Lento/UPnP/DLNA"});
    discovery.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery.searching(); }, 20000));
    EXPECT_EQ(names(discovery), std::vector<std::string>{"Lento/UPnP/DLNA"});

    // Asked again with the full time, and next time with the full time at once.
    std::lock_guard lock(mutex);
    std::vector<std::string> slowTries;
    for (const auto& [url, timeout] : asked)
        if (url == "http://10.0.0.1/slow.xml") slowTries.push_back(timeout < 1 ? "short" : "full");
    EXPECT_EQ(slowTries, (std::vector<std::string>{"short", "full", "full"}));
    EXPECT_EQ(asked.size(), 5u) << "a description that is no renderer's is not asked again in one search";
}

// The renderer "uuid:renderer" at 10.0.0.7, and another host describing
// itself with its UDN, each at its own address.
const std::string kRenderer = "http://10.0.0.7:49152/d.xml", kImpostor = "http://10.0.0.99:49152/d.xml";
std::map<std::string, NetworkDevice> bothClaims() {
    const auto at = [](const std::string& host) {
        NetworkDevice d = upnp("uuid:renderer", "Salón");
        d.host = host;
        d.kind = NetworkDevice::UPnP{"http://" + host + ":49152/av", std::nullopt};
        return d;
    };
    return {{kRenderer, at("10.0.0.7")}, {kImpostor, at("10.0.0.99")}};
}

// A UDN listed after one search, claimed from a second address in the next:
// it is contested whichever claimed it first (the renderer, or an impostor
// that answered a search the renderer missed). Both are listed apart, with
// their addresses, each driving its own, and neither keeps the UDN as its id.
TEST(NetworkDiscovery, ASecondAddressClaimingAListedUDNMakesItContested) {
    struct Case {
        const char* name;
        std::string first, second;  // the claimant listed alone, and the one that joins it
    } cases[] = {
        {"the impostor first, in a search the renderer missed", kImpostor, kRenderer},
        {"the renderer first", kRenderer, kImpostor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.descriptions = bothClaims();
        h.script = {{c.first}, {c.first, c.second}, {c.second, c.first}};
        const auto shown = [&] {
            std::vector<std::string> out;
            for (const NetworkDevice& d : h.discovery->devices())
                out.push_back(d.name + " " + d.id + " " + LocationQuota::hostOf(d.upnp()->avTransport));
            return out;
        };
        h.discovery->start();
        ASSERT_TRUE(h.settle());
        const std::string firstHost = LocationQuota::hostOf(c.first);
        EXPECT_EQ(shown(), std::vector<std::string>{"Salón uuid:renderer " + firstHost});
        const std::vector<std::string> contested{"Salón (10.0.0.7) uuid:renderer@10.0.0.7 10.0.0.7",
                                                 "Salón (10.0.0.99) uuid:renderer@10.0.0.99 10.0.0.99"};
        for (int search = 2; search <= 3; ++search) {
            h.discovery->refresh();
            ASSERT_TRUE(h.settle());
            EXPECT_EQ(shown(), contested) << "search " << search;
            for (const NetworkDevice& d : h.discovery->devices()) EXPECT_EQ(d.sharedUDN, "uuid:renderer");
        }
    }
}

// The first search, with nothing found before: another host serving a
// renderer's UDN, described before it, does not hold the renderer's entry.
// Each is listed apart, named with its address, and drives only its own
// address, in that search and the next; alone again, the renderer keeps its entry.
TEST(NetworkDiscovery, AUDNClaimedFromTwoHostsInAFirstSearchIsListedApartForEach) {
    const std::string renderer = kRenderer, impostor = kImpostor;
    Harness h;
    h.descriptions = bothClaims();
    h.slow = renderer;
    h.script = {{impostor, renderer}, {renderer, impostor}, {renderer}};
    // Name, address, and the address choosing it drives, of each entry.
    const auto shown = [&] {
        std::vector<std::string> out;
        for (const NetworkDevice& d : h.discovery->devices())
            out.push_back(d.name + " " + d.host + " " + LocationQuota::hostOf(d.upnp()->avTransport));
        return out;
    };
    const auto idAt = [&](const std::string& host) {
        for (const NetworkDevice& d : h.discovery->devices())
            if (d.host == host) return d.id;
        return std::string();
    };
    h.discovery->start();
    ASSERT_TRUE(h.settle());
    const std::vector<std::string> both{"Salón (10.0.0.7) 10.0.0.7 10.0.0.7", "Salón (10.0.0.99) 10.0.0.99 10.0.0.99"};
    EXPECT_EQ(shown(), both);
    const std::string rendererID = idAt("10.0.0.7");
    EXPECT_FALSE(rendererID.empty());
    EXPECT_NE(rendererID, idAt("10.0.0.99"));
    // Neither holds the UDN alone, which a client may have learnt, though
    // the impostor had it while it was listed alone.
    for (const NetworkDevice& d : h.discovery->devices()) {
        EXPECT_NE(d.id, "uuid:renderer") << d.host;
        EXPECT_EQ(d.sharedUDN, "uuid:renderer") << d.host;
    }
    h.discovery->refresh();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(shown(), both) << "search 2";
    EXPECT_EQ(idAt("10.0.0.7"), rendererID) << "search 2";
    h.discovery->refresh();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(shown(), (std::vector<std::string>{"Salón 10.0.0.7 10.0.0.7"}));
    EXPECT_EQ(idAt("10.0.0.7"), rendererID);
    EXPECT_EQ(h.discovery->devices()[0].sharedUDN, "");
}

}  // namespace
}  // namespace quavel
