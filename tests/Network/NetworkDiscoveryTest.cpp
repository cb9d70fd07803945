// Discovery with a scripted search, descriptions and Chromecast browser:
// what it publishes and when.

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "Network/CastBrowser.h"
#include "Network/NetworkDiscovery.h"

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
    explicit ScriptedCasts(int* starts, Changed* out) : starts_(starts), out_(out) {}
    void start(Changed changed) override {
        ++*starts_;
        *out_ = std::move(changed);
    }

private:
    int* starts_;
    Changed* out_;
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
    std::promise<void> gate;  // a search waits here while `gated`
    bool gated = false;
    int castStarts = 0;
    CastBrowser::Changed casts;
    std::unique_ptr<NetworkDiscovery> discovery;

    Harness() {
        NetworkDiscovery::Sources s;
        auto future = gate.get_future().share();
        s.search = [this, future] {
            const int n = searches++;
            if (gated) future.wait();
            return size_t(n) < script.size() ? script[size_t(n)] : std::vector<std::string>{};
        };
        s.describe = [this](const std::string& url) -> std::optional<NetworkDevice> {
            const auto it = descriptions.find(url);
            if (it == descriptions.end()) return std::nullopt;
            return it->second;
        };
        s.casts = std::make_unique<ScriptedCasts>(&castStarts, &casts);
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

}  // namespace
}  // namespace quavel
