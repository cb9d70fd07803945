// DNS-SD browsing for Chromecasts through the Avahi daemon. Avahi runs its
// callbacks on its own thread, under its lock; each change hands a copy of
// the whole set to the main thread.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <QtGlobal>

#include <map>
#include <string>

#include "Network/CastBrowser.h"
#include "Platform/MainLoop.h"

namespace quavel {
namespace {

constexpr const char* kServiceType = "_googlecast._tcp";

std::optional<std::string> txtValue(AvahiStringList* txt, const char* key) {
    AvahiStringList* item = avahi_string_list_find(txt, key);
    if (!item) return std::nullopt;
    char* k = nullptr;
    char* v = nullptr;
    if (avahi_string_list_get_pair(item, &k, &v, nullptr) != 0) return std::nullopt;
    std::optional<std::string> out;
    if (v) out = std::string(v);
    avahi_free(k);
    avahi_free(v);
    return out;
}

class AvahiCastBrowser : public CastBrowser {
public:
    ~AvahiCastBrowser() override {
        if (poll_) avahi_threaded_poll_stop(poll_);
        if (client_) avahi_client_free(client_);  // frees the browser and resolvers too
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    void start(Changed changed) override {
        changed_ = std::move(changed);
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return;
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiCastBrowser::clientEvent,
                                   this, &error);
        if (!client_) {
            qWarning("DNS-SD: no Avahi client (%d)", error);
            return;
        }
        avahi_threaded_poll_start(poll_);
    }

private:
    // Avahi's thread, under its lock, from here on.
    static void clientEvent(AvahiClient* client, AvahiClientState state, void* self) {
        auto* b = static_cast<AvahiCastBrowser*>(self);
        if (state == AVAHI_CLIENT_S_RUNNING && !b->browser_) {
            b->browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                                    AvahiLookupFlags(0), &AvahiCastBrowser::browseEvent, b);
        } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
            // The daemon went away: its browser is dead, and a new one comes with the daemon.
            if (b->browser_) avahi_service_browser_free(b->browser_);
            b->browser_ = nullptr;
        }
    }

    static void browseEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                            const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self) {
        auto* b = static_cast<AvahiCastBrowser*>(self);
        if (!name) return;
        if (event == AVAHI_BROWSER_NEW) {
            avahi_service_resolver_new(b->client_, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                       AvahiLookupFlags(0), &AvahiCastBrowser::resolveEvent, b);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            if (b->devices_.erase(name)) b->publish();
        }
    }

    static void resolveEvent(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                             AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                             const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                             AvahiLookupResultFlags, void* self) {
        auto* b = static_cast<AvahiCastBrowser*>(self);
        if (event == AVAHI_RESOLVER_FOUND && name && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            NetworkDevice d;
            d.id = name;
            d.name = txtValue(txt, "fn").value_or(name);
            d.model = txtValue(txt, "md").value_or("Chromecast");
            d.host = text;
            d.port = port;
            d.kind = NetworkDevice::Cast{};
            const bool v6 = d.host.find(':') != std::string::npos;
            if (v6 && d.host.starts_with("fe80")) {
                char zone[IF_NAMESIZE] = {};
                if (if_indextoname(unsigned(interface), zone)) d.hostZone = zone;
            }
            d.iconURL = "http://" + (v6 ? "[" + d.host + "]" : d.host) + ":8008/setup/icon.png";
            // One entry per service; an IPv4 address is preferred, it needs no zone.
            const auto it = b->devices_.find(name);
            if (it == b->devices_.end() || (!v6 && it->second.host.find(':') != std::string::npos)) {
                b->devices_[name] = std::move(d);
                b->publish();
            }
        }
        avahi_service_resolver_free(resolver);
    }

    void publish() {
        std::vector<NetworkDevice> all;
        for (const auto& [name, d] : devices_) all.push_back(d);
        MainLoop::post([changed = changed_, all = std::move(all)]() mutable { changed(std::move(all)); });
    }

    Changed changed_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;        // Avahi's thread
    std::map<std::string, NetworkDevice> devices_;  // Avahi's thread
};

}  // namespace

std::unique_ptr<CastBrowser> CastBrowser::avahi() { return std::make_unique<AvahiCastBrowser>(); }

}  // namespace quavel
