#include "Network/NetworkDiscovery.h"

#include <QPointer>
#include <QTimer>

#include <thread>

#include "Network/CastBrowser.h"
#include "Network/SSDP.h"
#include "Network/UPnPDescription.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"

namespace quavel {
namespace {

// Descriptions download side by side, this many at a time.
constexpr size_t kParallelFetches = 8;

std::vector<NetworkDevice> describeAll(const std::vector<std::string>& urls,
                                       const std::function<std::optional<NetworkDevice>(const std::string&)>& describe) {
    std::vector<std::optional<NetworkDevice>> results(urls.size());
    for (size_t begin = 0; begin < urls.size(); begin += kParallelFetches) {
        std::vector<std::thread> threads;
        for (size_t i = begin; i < std::min(urls.size(), begin + kParallelFetches); ++i)
            threads.emplace_back([&, i] { results[i] = describe(urls[i]); });
        for (std::thread& t : threads) t.join();
    }
    std::vector<NetworkDevice> found;
    for (auto& r : results)
        if (r) found.push_back(std::move(*r));
    return found;
}

}  // namespace

NetworkDiscovery& NetworkDiscovery::shared() {
    static auto* discovery = new NetworkDiscovery();
    return *discovery;
}

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(Sources{}) {}

NetworkDiscovery::NetworkDiscovery(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), worker_(std::make_unique<SerialQueue>("Quavel.discovery")) {
    if (!sources_.search) sources_.search = [] { return SSDP::search(kSearchSeconds); };
    if (!sources_.describe)
        sources_.describe = [](const std::string& url) { return UPnPDescription::fetch(url, Http::shared()); };
}

NetworkDiscovery::~NetworkDiscovery() = default;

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
    worker_->async([self, search = sources_.search, describe = sources_.describe] {
        std::vector<NetworkDevice> found = describeAll(search(), describe);
        MainLoop::post([self, found = std::move(found)]() mutable {
            if (self) self->finishRefresh(std::move(found));
        });
    });
}

void NetworkDiscovery::finishRefresh(std::vector<NetworkDevice> found) {
    // A renderer that did not answer this search is gone until it answers again.
    upnpFound_.clear();
    for (NetworkDevice& d : found) upnpFound_.insert_or_assign(d.id, std::move(d));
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
