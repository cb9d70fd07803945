#include "Network/NetworkDiscovery.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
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
// Description URLs taken from one host in one search: a renderer names one
// or two, and a host naming hundreds must not hold the others up.
constexpr size_t kLocationsPerHost = 8;

// The URLs to fetch: at most kLocationsPerHost of each host, taken in turns
// (each host's first, then each host's second…), so every host's first
// description is among the first fetched. A URL names its sender: the search
// keeps only those on the answering host.
std::vector<std::string> inTurns(const std::vector<std::string>& urls) {
    std::vector<std::string> hosts;
    std::map<std::string, std::vector<std::string>> byHost;
    for (const std::string& url : urls) {
        const std::string host = QUrl(QString::fromStdString(url)).host().toStdString();
        std::vector<std::string>& own = byHost[host];
        if (own.empty()) hosts.push_back(host);
        if (own.size() < kLocationsPerHost) own.push_back(url);
    }
    std::vector<std::string> out;
    for (size_t turn = 0; turn < kLocationsPerHost; ++turn)
        for (const std::string& host : hosts)
            if (turn < byHost[host].size()) out.push_back(byHost[host][turn]);
    return out;
}

// Fetches every description, kParallelFetches at a time, and hands each
// renderer to `found` as soon as its description is read; returns when all
// are done.
void describeAll(const std::vector<std::string>& urls,
                 const std::function<std::optional<NetworkDevice>(const std::string&)>& describe,
                 const std::function<void(NetworkDevice)>& found) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::min(urls.size(), kParallelFetches); ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < urls.size();)
                if (std::optional<NetworkDevice> device = describe(urls[i])) found(std::move(*device));
        });
    for (std::thread& t : threads) t.join();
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
        describeAll(inTurns(search()), describe, [self](NetworkDevice device) {
            MainLoop::post([self, device = std::move(device)]() mutable {
                if (self) self->described(std::move(device));
            });
        });
        MainLoop::post([self] {
            if (self) self->finishRefresh();
        });
    });
}

void NetworkDiscovery::described(NetworkDevice device) {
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
