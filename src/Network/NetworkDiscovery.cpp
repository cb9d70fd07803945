#include "Network/NetworkDiscovery.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "Network/CastBrowser.h"
#include "Network/SSDP.h"
#include "Network/UPnPDescription.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/StoppableQueue.h"

namespace quavel {

NetworkDiscovery& NetworkDiscovery::shared() {
    static auto* discovery = new NetworkDiscovery();
    return *discovery;
}

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(Sources{}) {}

NetworkDiscovery::NetworkDiscovery(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), worker_(std::make_unique<StoppableQueue>("Quavel.discovery", 1)) {
    if (!sources_.search)
        sources_.search = [stop = stop_](const SSDP::Heard& heard) { SSDP::listen(kSearchSeconds, heard, stop.get()); };
    if (!sources_.describe)
        sources_.describe = [stop = stop_](const std::string& url, double timeout) {
            return UPnPDescription::fetch(url, Http::shared(), timeout, stop.get());
        };
}

NetworkDiscovery::~NetworkDiscovery() {
    // A search under way gives up its fetches not yet started before the worker is joined.
    stop_->store(true);
}

void NetworkDiscovery::stop() {
    stop_->store(true);
    worker_->stop([stop = stop_] { Http::cancel(*stop); });
    // The Chromecast browser's thread ends with it, and none starts after.
    started_ = true;
    sources_.casts.reset();
}

void NetworkDiscovery::start() {
    if (started_) return;
    started_ = true;
    if (!sources_.casts) sources_.casts = CastBrowser::avahi();
    QPointer<NetworkDiscovery> self(this);
    sources_.casts->start([self](std::vector<NetworkDevice> casts) {
        if (self) self->castsChanged(std::move(casts));
    });
    refresh();
    if (sources_.runTimer) {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(int(kRefreshInterval * 1000));
        QObject::connect(timer_.get(), &QTimer::timeout, this, &NetworkDiscovery::refresh);
        timer_->start();
    }
}

void NetworkDiscovery::refresh() {
    if (searching_) return;
    searching_ = true;
    emit changed();
    QPointer<NetworkDiscovery> self(this);
    const bool queued = worker_->async([self, search = sources_.search, describe = sources_.describe, responders = responders_,
                    stop = stop_] {
        DescriptionFetcher fetcher(*responders, describe, [self](NetworkDevice device) {
            MainLoop::post([self, device = std::move(device)]() mutable {
                if (self) self->described(std::move(device));
            });
        }, *stop);
        search([&](const std::string& url, double, bool local) { fetcher.offer(url, local); });
        *responders = fetcher.finish();
        MainLoop::post([self] {
            if (self) self->finishRefresh();
        });
    });
    if (!queued) searching_ = false;  // stopped at quit
}

std::string NetworkDiscovery::contestedID(const Claim& claim) { return claim.udn + "@" + claim.host; }

void NetworkDiscovery::described(NetworkDevice device) {
    const Claim claim{device.id, device.host};
    const auto sameUDN = [&](const auto& listed) { return listed.first.udn == claim.udn; };
    // A UDN that a second address claims is contested, whichever came
    // first: each claim is listed apart, and none keeps the UDN alone as its
    // id, so neither the name nor an id a client learnt drives either. A
    // claim keeps the id it was listed under.
    if (const auto listed = upnpFound_.find(claim); listed != upnpFound_.end()) {
        device.id = listed->second.id;
    } else if (std::any_of(upnpFound_.begin(), upnpFound_.end(), sameUDN)) {
        device.id = contestedID(claim);
        for (auto* found : {&upnpFound_, &heard_})
            for (auto& [other, d] : *found)
                if (other.udn == claim.udn) d.id = contestedID(other);
    }
    // Listed at once: a renderer does not wait for slower ones.
    upnpFound_.insert_or_assign(claim, device);
    heard_.insert_or_assign(claim, std::move(device));
    publish();
}

void NetworkDiscovery::finishRefresh() {
    // A renderer that did not answer this search is gone until it answers again.
    upnpFound_ = std::exchange(heard_, {});
    searching_ = false;
    publish();
}

void NetworkDiscovery::castsChanged(std::vector<NetworkDevice> casts) {
    castFound_.clear();
    for (NetworkDevice& d : casts) castFound_.insert_or_assign(d.id, std::move(d));
    publish();
}

void NetworkDiscovery::publish() {
    std::vector<NetworkDevice> all;
    std::map<std::string, int> claims;  // by UDN
    for (const auto& [claim, d] : upnpFound_) ++claims[claim.udn];
    for (const auto& [claim, d] : upnpFound_) {
        all.push_back(d);
        // Which of them is which: where each one is.
        if (claims[claim.udn] > 1) {
            all.back().name += " (" + claim.host + ")";
            all.back().sharedUDN = claim.udn;
        }
    }
    for (const auto& [id, d] : castFound_) all.push_back(d);
    sortForDisplay(all);
    devices_ = std::move(all);
    emit changed();
}

}  // namespace quavel
