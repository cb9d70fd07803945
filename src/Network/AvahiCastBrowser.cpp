// DNS-SD browsing for Chromecasts over the platform's DNS-SD browser: each
// instance seen is resolved (IPv4 first, it needs no zone) and named by its
// TXT record; each change hands the whole set to the main thread. Main
// thread throughout.

#include <map>
#include <set>
#include <string>

#include "Network/CastBrowser.h"
#include "Platform/DnsSdBrowser.h"

namespace quavel {
namespace {

constexpr const char* kServiceType = "_googlecast._tcp";
constexpr double kResolveWait = 5;  // seconds for one resolution

std::optional<std::string> txtValue(const DnsSdBrowser::Resolved& r, const std::string& key) {
    const auto it = r.txt.find(key);
    if (it == r.txt.end()) return std::nullopt;
    return it->second;
}

NetworkDevice deviceOf(const std::string& name, const DnsSdBrowser::Resolved& r) {
    NetworkDevice d;
    d.id = name;
    d.name = txtValue(r, "fn").value_or(name);
    d.model = txtValue(r, "md").value_or("Chromecast");
    d.host = r.address;
    if (const size_t zone = d.host.find('%'); zone != std::string::npos) {
        d.hostZone = d.host.substr(zone + 1);
        d.host.erase(zone);
    }
    d.port = r.port;
    d.kind = NetworkDevice::Cast{};
    const bool v6 = d.host.find(':') != std::string::npos;
    d.iconURL = "http://" + (v6 ? "[" + d.host + "]" : d.host) + ":8008/setup/icon.png";
    return d;
}

class AvahiCastBrowser : public CastBrowser {
public:
    void start(Changed changed) override {
        changed_ = std::move(changed);
        browser_.browse([this](std::vector<std::string> names) { seen({names.begin(), names.end()}); });
    }

private:
    void seen(const std::set<std::string>& names) {
        bool gone = false;
        for (auto it = devices_.begin(); it != devices_.end();) {
            if (names.count(it->first)) {
                ++it;
            } else {
                it = devices_.erase(it);
                gone = true;
            }
        }
        for (auto it = resolving_.begin(); it != resolving_.end();)
            it = names.count(*it) ? std::next(it) : resolving_.erase(it);
        for (const std::string& name : names)
            if (!devices_.count(name) && resolving_.insert(name).second) resolve(name);
        if (gone) publish();
    }

    void resolve(const std::string& name) {
        browser_.resolve(name, true, kResolveWait, [this, name](std::optional<DnsSdBrowser::Resolved> v4) {
            if (v4) return found(name, *v4);
            browser_.resolve(name, false, kResolveWait, [this, name](std::optional<DnsSdBrowser::Resolved> any) {
                if (any) return found(name, *any);
                resolving_.erase(name);  // tried again when the browser next reports a change
            });
        });
    }

    void found(const std::string& name, const DnsSdBrowser::Resolved& r) {
        if (!resolving_.erase(name)) return;  // gone meanwhile
        devices_[name] = deviceOf(name, r);
        publish();
    }

    void publish() {
        std::vector<NetworkDevice> all;
        for (const auto& [name, d] : devices_) all.push_back(d);
        changed_(std::move(all));
    }

    Changed changed_;
    // Declared before browser_, which calls back into them until destroyed.
    std::map<std::string, NetworkDevice> devices_;
    std::set<std::string> resolving_;
    DnsSdBrowser browser_{kServiceType};
};

}  // namespace

std::unique_ptr<CastBrowser> CastBrowser::avahi() { return std::make_unique<AvahiCastBrowser>(); }

}  // namespace quavel
