/*
 * Keeps a live list of the services of one type and resolves single names to a host, address, port
 * and TXT entries. An Avahi client on a threaded poll delivers the events, and the public methods
 * take the poll's lock before they touch the state those events use. Browsing begins once both a
 * callback is set and the client is running. A resolution waits in a map until Avahi's event or
 * its timeout settles it, and the answer is then posted to the main thread. The destructor stops
 * the thread before it frees anything.
 */
#include "Platform/DnsSdBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <QtGlobal>

#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "Platform/AvahiError.h"
#include "Platform/AvahiThreadName.h"
#include "Platform/MainLoop.h"

namespace quavel {

// Avahi calls back on its own thread, under its lock; what the main thread
// needs is copied and posted there. The state is shared with those posts,
// which do nothing once the browser is gone.
struct DnsSdBrowser::Avahi : std::enable_shared_from_this<Avahi> {
    struct Pending {
        std::function<void(std::optional<Resolved>)> done;  // main thread; cleared once called
        AvahiServiceResolver* resolver = nullptr;          // Avahi's lock
        // resolveEvent receives only the Pending as its data and finds the browser's state through
        // this.
        Avahi* owner = nullptr;
    };

    std::string type;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;  // Avahi's lock
    Changed changed;                         // set under Avahi's lock, called on the main thread
    std::multiset<std::tuple<std::string, int, int>> seen;  // (name, interface, protocol); Avahi's lock
    std::map<Pending*, std::shared_ptr<Pending>> pending;    // resolutions under way; Avahi's lock

    // Posts the whole list rather than the change. A service seen on one interface over both IPv4
    // and IPv6 has two entries, so its name appears twice, and it stays listed until both are
    // removed.
    void publish() {
        std::vector<std::string> names;
        for (const auto& s : seen) names.push_back(std::get<0>(s));
        MainLoop::post([weak = weak_from_this(), names = std::move(names)]() mutable {
            if (auto self = weak.lock(); self && self->changed) self->changed(std::move(names));
        });
    }

    void startBrowser(AvahiClient* c) {
        // Reached from both clientEvent and browse(), whichever comes second in making the
        // conditions true; the check on browser keeps it to one.
        if (browser || !changed) return;
        browser = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                            AvahiLookupFlags(0), &Avahi::browseEvent, this);
    }

    // Avahi's lock held: the resolution ends here, its answer goes to the main thread.
    static void settle(Avahi* self, Pending* p, std::optional<Resolved> out) {
        // Avahi's event and the timeout both come here, and the first one to find the entry takes
        // it out and answers. Until it is found, p serves only as a key, because a timeout may
        // hold the address of a Pending that is already gone.
        const auto it = self->pending.find(p);
        if (it == self->pending.end()) return;
        // The map held the owning pointer, so this copy keeps the Pending alive through the erase
        // and into the post.
        std::shared_ptr<Pending> keep = it->second;
        self->pending.erase(it);
        // Freed under Avahi's lock, so no further event can arrive with this Pending as its data.
        if (keep->resolver) avahi_service_resolver_free(keep->resolver);
        keep->resolver = nullptr;
        MainLoop::post([weak = self->weak_from_this(), keep, out = std::move(out)] {
            if (!weak.lock() || !keep->done) return;
            auto done = std::move(keep->done);
            keep->done = nullptr;
            done(out);
        });
    }

    static void clientEvent(AvahiClient* c, AvahiClientState state, void* data) {
        auto* self = static_cast<Avahi*>(data);
        // avahi_client_new can call this before it returns, while self->client is still null, so
        // the client passed in is used.
        if (state == AVAHI_CLIENT_S_RUNNING) self->startBrowser(c);
    }

    static void browseEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char*, const char*,
                            AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<Avahi*>(data);
        if (event == AVAHI_BROWSER_NEW && name) {
            // Avahi announces a name separately for each interface and protocol, so all three are
            // stored and a later removal can be matched to its entry.
            self->seen.emplace(name, interface, protocol);
            self->publish();
        } else if (event == AVAHI_BROWSER_REMOVE && name) {
            const auto it = self->seen.find({name, interface, protocol});
            // Erasing by iterator removes one entry; erasing by value would drop all equal ones
            // from the multiset.
            if (it != self->seen.end()) self->seen.erase(it);
            self->publish();
        }
    }

    static void resolveEvent(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                             const char*, const char*, const char*, const char* host, const AvahiAddress* address,
                             uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
        auto* p = static_cast<Pending*>(data);
        std::optional<Resolved> out;
        // On a failure event out stays empty, so the caller hears nullopt without waiting for the
        // timeout.
        if (event == AVAHI_RESOLVER_FOUND && address) {
            Resolved found;
            found.hostName = host ? host : "";
            // Drops the root dot of a fully qualified name: "printer.local." becomes
            // "printer.local".
            if (found.hostName.ends_with('.')) found.hostName.pop_back();
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            found.address = text;
            char ifname[IF_NAMESIZE] = {};
            // A link-local IPv6 address is usable only together with its interface, so fe80::1
            // seen on eth0 becomes "fe80::1%eth0". A negative index means no particular interface
            // and is ruled out before the cast to unsigned.
            if (address->proto == AVAHI_PROTO_INET6 && found.address.starts_with("fe80") && interface >= 0 &&
                if_indextoname(unsigned(interface), ifname))
                found.address += std::string("%") + ifname;
            found.port = port;
            for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
                char* key = nullptr;
                char* value = nullptr;
                // Key and value are allocated by Avahi for each entry and must be released with
                // avahi_free.
                if (avahi_string_list_get_pair(item, &key, &value, nullptr) != 0) continue;
                if (value) found.txt.emplace(key, value);  // a bare key carries no value
                avahi_free(key);
                avahi_free(value);
            }
            out = std::move(found);
        }
        settle(p->owner, p, std::move(out));
    }
};

DnsSdBrowser::DnsSdBrowser(std::string type) : avahi_(std::make_shared<Avahi>()) {
    avahi_->type = std::move(type);
    avahi_->poll = avahi_threaded_poll_new();
    if (!avahi_->poll) return;
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL the client is made even while the Avahi daemon is not running, and
    // clientEvent hears when it is.
    avahi_->client = avahi_client_new(avahi_threaded_poll_get(avahi_->poll), AVAHI_CLIENT_NO_FAIL,
                                      &Avahi::clientEvent, avahi_.get(), &error);
    // The browser stays usable without a client: browse() then does nothing and resolve() answers
    // nullopt.
    if (!avahi_->client) {
        qWarning("DNS-SD: %s", AvahiError("avahi_client_new", error).what());
        return;
    }
    nameAvahiThread(avahi_->poll);
    if (const int rc = avahi_threaded_poll_start(avahi_->poll); rc < 0)
        qWarning("DNS-SD: %s", AvahiError("avahi_threaded_poll_start", rc).what());
}

DnsSdBrowser::~DnsSdBrowser() {
    // Stopping waits for Avahi's thread to end, so no callback runs during the steps below and
    // they need no lock. The client uses the poll and must be freed before it.
    if (avahi_->poll) avahi_threaded_poll_stop(avahi_->poll);
    if (avahi_->client) avahi_client_free(avahi_->client);  // frees the browser and the resolvers too
    if (avahi_->poll) avahi_threaded_poll_free(avahi_->poll);
    // These resolvers went with the client, so the pointers are dropped, not freed again.
    // Resolutions still waiting here end without their done being called.
    for (auto& [raw, p] : avahi_->pending) p->resolver = nullptr;
    avahi_->pending.clear();
}

void DnsSdBrowser::browse(Changed changed) {
    if (!avahi_->client) return;
    avahi_threaded_poll_lock(avahi_->poll);
    // A later call replaces the callback but keeps the running browser, so the new callback first
    // hears at the next event.
    avahi_->changed = std::move(changed);
    // A client that is already running may send no new state event, so the browser is started
    // here.
    if (avahi_client_get_state(avahi_->client) == AVAHI_CLIENT_S_RUNNING) avahi_->startBrowser(avahi_->client);
    avahi_threaded_poll_unlock(avahi_->poll);
}

void DnsSdBrowser::resolve(const std::string& name, bool ipv4Only, double timeout,
                           std::function<void(std::optional<Resolved>)> done) {
    if (!avahi_->client) {
        MainLoop::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    auto p = std::make_shared<Avahi::Pending>();
    p->done = std::move(done);
    p->owner = avahi_.get();
    const AvahiProtocol protocol = ipv4Only ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC;
    avahi_threaded_poll_lock(avahi_->poll);
    // The entry goes in before the resolver is made, because settle() looks it up if that fails.
    // The lock is held throughout, so resolveEvent cannot run before p->resolver is set.
    avahi_->pending.emplace(p.get(), p);
    // The protocol is passed twice: once for the network to ask over and once for the kind of
    // address wanted.
    p->resolver = avahi_service_resolver_new(avahi_->client, AVAHI_IF_UNSPEC, protocol, name.c_str(),
                                             avahi_->type.c_str(), nullptr, protocol, AvahiLookupFlags(0),
                                             &Avahi::resolveEvent, p.get());
    if (!p->resolver) Avahi::settle(avahi_.get(), p.get(), std::nullopt);
    avahi_threaded_poll_unlock(avahi_->poll);
    // The timer holds the state weakly, so a long timeout does not keep it alive after the browser
    // is destroyed.
    MainLoop::after(timeout, [weak = std::weak_ptr<Avahi>(avahi_), raw = p.get()] {
        auto owner = weak.lock();
        if (!owner) return;
        avahi_threaded_poll_lock(owner->poll);
        Avahi::settle(owner.get(), raw, std::nullopt);
        avahi_threaded_poll_unlock(owner->poll);
    });
}

}  // namespace quavel
