/*
 * Names, compares, orders and hashes the renderers found on the network. What the hash reads must
 * also be compared by operator==, under the same text rule (canonical for id, name, model and
 * host, exact for the rest), or equal devices could hash apart.
 */
#include "Records/NetworkDevice.h"

#include <algorithm>

#include "Records/CanonicalText.h"

namespace quavel {

std::string NetworkDevice::transportName(const Kind& kind) {
    return std::holds_alternative<Cast>(kind) ? "Chromecast" : "UPnP/DLNA";
}

bool NetworkDevice::operator==(const NetworkDevice& other) const {
    return canonical::equal(id, other.id) && canonical::equal(name, other.name) &&
           canonical::equal(model, other.model) && canonical::equal(host, other.host) &&
           port == other.port && kind == other.kind && iconURL == other.iconURL && hostZone == other.hostZone &&
           sharedUDN == other.sharedUDN;
}

void sortForDisplay(std::vector<NetworkDevice>& devices) {
    // NFC texts compared byte by byte compare by scalar value: UTF-8 keeps that order.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) keys.emplace_back(canonical::form(devices[i].name), i);
    std::vector<size_t> order(devices.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes instead of devices, so each name is normalised once and `devices` stays in
    // place while the comparator reads it.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
        // "Chromecast" precedes "UPnP/DLNA" byte by byte, so rewording either name in
        // transportName() can change the display order.
        return devices[a].transportName() < devices[b].transportName();
    });
    std::vector<NetworkDevice> sorted;
    sorted.reserve(devices.size());
    // `order` holds each index exactly once, so no device is moved from twice.
    for (size_t i : order) sorted.push_back(std::move(devices[i]));
    devices = std::move(sorted);
}

}  // namespace quavel

size_t std::hash<quavel::NetworkDevice>::operator()(const quavel::NetworkDevice& d) const noexcept {
    using quavel::canonical::combine;
    std::hash<std::string> text;
    auto optional = [&](size_t& h, const std::optional<std::string>& v) {
        // Mixes in presence too, so that a missing text and an empty one feed the hash
        // differently.
        combine(h, v.has_value());
        if (v) combine(h, text(*v));
    };
    size_t h = quavel::canonical::hash(d.id);
    combine(h, quavel::canonical::hash(d.name));
    combine(h, quavel::canonical::hash(d.model));
    combine(h, quavel::canonical::hash(d.host));
    combine(h, std::hash<int>{}(d.port));
    // The index is enough for a Cast, which has no fields; a UPnP renderer adds its URLs below.
    combine(h, d.kind.index());
    if (const auto* upnp = d.upnp()) {
        combine(h, text(upnp->avTransport));
        optional(h, upnp->rendering);
    }
    optional(h, d.iconURL);
    combine(h, text(d.hostZone));
    combine(h, text(d.sharedUDN));
    return h;
}
