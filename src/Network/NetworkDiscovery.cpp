#include "Network/NetworkDiscovery.h"

#include <QPointer>
#include <QTimer>

#include <utility>

#include "Network/CastBrowser.h"
#include "Network/SSDP.h"
#include "Network/UPnPDescription.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"

namespace quavel {

NetworkDiscovery& NetworkDiscovery::shared() {
    static auto* discovery = new NetworkDiscovery();
    return *discovery;
}

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(Sources{}) {}

NetworkDiscovery::NetworkDiscovery(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), worker_(std::make_unique<SerialQueue>("Quavel.discovery")) {
    if (!sources_.search) sources_.search = [](const SSDP::Heard& heard) { SSDP::listen(kSearchSeconds, heard); };
    if (!sources_.describe)
        sources_.describe = [](const std::string& url, double timeout) {
            return UPnPDescription::fetch(url, Http::shared(), timeout);
        };
}

NetworkDiscovery::~NetworkDiscovery() {
    // A search under way gives up its fetches not yet started before the worker is joined.
    stop_->store(true);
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
    worker_->async([self, search = sources_.search, describe = sources_.describe, responders = responders_,
                    stop = stop_] {
        DescriptionFetcher fetcher(*responders, SSDP::kAnswerWindow, describe, [self](NetworkDevice device) {
            MainLoop::post([self, device = std::move(device)]() mutable {
                if (self) self->described(std::move(device));
            });
        }, *stop);
        search([&](const std::string& url, double elapsed, bool local) { fetcher.offer(url, elapsed, local); });
        *responders = fetcher.finish();
        MainLoop::post([self] {
            if (self) self->finishRefresh();
        });
    });
}

void NetworkDiscovery::described(NetworkDevice device) {
    // A renderer listed keeps its address while it answers there (it left
    // the list if it did not answer the last search): another host serving
    // its UDN is not driven in its place.
    if (const auto listed = upnpFound_.find(device.id); listed != upnpFound_.end() && listed->second.host != device.host)
        return;
    // Listed at once: a renderer does not wait for slower ones.
    upnpFound_.insert_or_assign(device.id, device);
    heard_.insert_or_assign(device.id, std::move(device));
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
    for (const auto& [id, d] : upnpFound_) all.push_back(d);
    for (const auto& [id, d] : castFound_) all.push_back(d);
    sortForDisplay(all);
    devices_ = std::move(all);
    emit changed();
}

}  // namespace quavel
