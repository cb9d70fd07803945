/*
 * Registers one service with the Avahi daemon and keeps it registered as names collide or the
 * daemon restarts. The constructor creates a client on a threaded poll, and from then on Avahi's
 * callbacks drive the work: a running client leads to add(), which fills and commits an entry
 * group, and the group's own event then records the name that was accepted. That recorded name is
 * what publishedName() reads, under a mutex, from other threads. hostNameFqdn() stands apart, with
 * a short-lived client of its own.
 */
#include "Platform/DnsSdService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/thread-watch.h>

#include <mutex>

#include "Platform/AvahiThreadName.h"

namespace quavel {

struct DnsSdService::Avahi {
    std::string name;  // Avahi's thread, under its lock (changes on a collision)
    const std::string type;
    const uint16_t port;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;  // Avahi's thread
    mutable std::mutex mutex;
    std::string published;  // guarded by mutex

    Avahi(std::string n, std::string t, uint16_t p) : name(std::move(n)), type(std::move(t)), port(p) {}

    void setPublished(const std::string& value) {
        std::lock_guard lock(mutex);
        published = value;
    }

    // Takes the client as an argument because Avahi can call clientEvent from inside
    // avahi_client_new, before the `client` field is assigned.
    void add(AvahiClient* c) {
        if (!group) group = avahi_entry_group_new(c, &Avahi::groupEvent, this);
        // A group that still holds its service is left alone, so a repeated running state does not
        // add it twice.
        if (!group || !avahi_entry_group_is_empty(group)) return;
        // A collision reported here is immediate, so the next name is tried at once: with "Desk"
        // and "Desk #2" taken, the third pass adds "Desk #3". After 16 collisions it gives up
        // until a later event calls add() again.
        for (int tries = 0; tries < 16; ++tries) {
            const int rc = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         AvahiPublishFlags(0), name.c_str(), type.c_str(), nullptr,
                                                         nullptr, port, nullptr);
            if (rc == AVAHI_ERR_COLLISION) {
                nextName();
                continue;
            }
            // Commit only starts the registration; the name counts as published once groupEvent
            // sees the established state.
            if (rc == 0) avahi_entry_group_commit(group);
            return;
        }
    }

    void nextName() {
        char* alternative = avahi_alternative_service_name(name.c_str());
        name = alternative;
        avahi_free(alternative);
    }

    static void groupEvent(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            a->setPublished(a->name);
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            a->setPublished("");
            a->nextName();
            // The reset empties the group, without which add() would return at its emptiness
            // check.
            avahi_entry_group_reset(g);
            a->add(avahi_entry_group_get_client(g));
        }
    }

    static void clientEvent(AvahiClient* c, AvahiClientState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            a->add(c);
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The host name changes: the records go, and come back once it runs again.
            a->setPublished("");
            if (a->group) avahi_entry_group_reset(a->group);
        } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
            // The daemon went away; its group is dead, and AVAHI_CLIENT_NO_FAIL reconnects.
            a->setPublished("");
            if (a->group) avahi_entry_group_free(a->group);
            // Null makes add() create a new group on the reconnected client.
            a->group = nullptr;
        }
    }
};

DnsSdService::DnsSdService(std::string name, std::string type, uint16_t port)
    : avahi_(std::make_unique<Avahi>(std::move(name), std::move(type), port)) {
    avahi_->poll = avahi_threaded_poll_new();
    if (!avahi_->poll) return;
    int error = 0;
    avahi_->client = avahi_client_new(avahi_threaded_poll_get(avahi_->poll), AVAHI_CLIENT_NO_FAIL,
                                      &Avahi::clientEvent, avahi_.get(), &error);
    if (!avahi_->client) return;
    nameAvahiThread(avahi_->poll);
    avahi_threaded_poll_start(avahi_->poll);
}

DnsSdService::~DnsSdService() {
    // Stopping the thread first means no callback runs while the client and then the poll it uses
    // are freed.
    if (avahi_->poll) avahi_threaded_poll_stop(avahi_->poll);
    if (avahi_->client) avahi_client_free(avahi_->client);  // frees the entry group too
    if (avahi_->poll) avahi_threaded_poll_free(avahi_->poll);
}

std::string DnsSdService::publishedName() const {
    std::lock_guard lock(avahi_->mutex);
    return avahi_->published;
}

std::optional<std::string> DnsSdService::hostNameFqdn() {
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) return std::nullopt;
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon runs.
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    std::optional<std::string> out;
    if (client) {
        const char* fqdn = avahi_client_get_host_name_fqdn(client);
        // Copied because the string belongs to the client, which is freed next.
        if (fqdn && *fqdn) out = std::string(fqdn);
        avahi_client_free(client);
    }
    avahi_simple_poll_free(poll);
    return out;
}

}  // namespace quavel
