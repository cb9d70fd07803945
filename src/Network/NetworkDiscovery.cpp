#include "Network/NetworkDiscovery.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "Network/CastBrowser.h"
#include "Network/LocationQuota.h"
#include "Network/SSDP.h"
#include "Network/UPnPDescription.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"

namespace quavel {
namespace {

// Descriptions download side by side, this many at a time.
constexpr size_t kParallelFetches = 12;
// A first try at a description gets this long: a renderer on the home
// network serves its own in milliseconds. One that takes longer is tried
// again with the full time once every other URL has had its first try, so
// a crowd of slow hosts cannot hold up a renderer that answers at once.
constexpr double kFirstTry = 0.5;
// The fetching of one search ends this long after its listening: slow hosts
// delay neither the end of a search nor the next one beyond it.
constexpr double kFetchBudget = 15;

// The URLs to fetch, taken in turns (each server's first, then each
// server's second…), so every server's first description is among the first
// fetched, in the order the search gives.
std::vector<std::string> inTurns(const std::vector<std::string>& urls) {
    std::vector<std::string> servers;
    std::map<std::string, std::vector<std::string>> byServer;
    size_t most = 0;
    for (const std::string& url : urls) {
        const std::string server = LocationQuota::serverOf(url);
        std::vector<std::string>& own = byServer[server];
        if (own.empty()) servers.push_back(server);
        own.push_back(url);
        most = std::max(most, own.size());
    }
    std::vector<std::string> out;
    for (size_t turn = 0; turn < most; ++turn)
        for (const std::string& server : servers)
            if (turn < byServer[server].size()) out.push_back(byServer[server][turn]);
    return out;
}

// Fetches the descriptions of `urls`, kParallelFetches at a time, and hands
// each renderer to `found` as soon as its description is read. Those in
// `known` (renderers of the last search) go first with the full time, the
// rest get a first try of kFirstTry, and those that ran out of it the full
// time at the end, while the budget lasts. Returns when all are done, the
// budget is spent or `stop` is set; the URLs that described a renderer.
std::set<std::string> describeAll(const std::vector<std::string>& urls, const std::set<std::string>& known,
                                  const NetworkDiscovery::Describe& describe,
                                  const std::function<void(NetworkDevice)>& found, const std::atomic<bool>& stop) {
    struct Attempt {
        std::string url;
        bool full;  // with the full time; not tried again
    };
    std::deque<Attempt> queue;
    for (const std::string& url : urls)
        if (known.count(url)) queue.push_back({url, true});
    for (const std::string& url : urls)
        if (!known.count(url)) queue.push_back({url, false});

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFetchBudget));
    std::mutex mutex;
    std::condition_variable changed;
    size_t busy = 0;
    std::set<std::string> responders;
    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // An empty queue waits for the fetches under way: one may come back for its second try.
            changed.wait(lock, [&] { return !queue.empty() || busy == 0 || stop; });
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            if (queue.empty() || stop || left <= 0) break;
            Attempt attempt = std::move(queue.front());
            queue.pop_front();
            ++busy;
            lock.unlock();
            UPnPDescription::Fetched fetched =
                describe(attempt.url, std::min(attempt.full ? UPnPDescription::kTimeout : kFirstTry, left));
            const bool described = fetched.device.has_value();
            if (described) found(std::move(*fetched.device));
            lock.lock();
            --busy;
            if (described && responders.size() < SSDP::kMaxLocations) responders.insert(attempt.url);
            if (!described && fetched.timedOut && !attempt.full) queue.push_back({std::move(attempt.url), true});
            changed.notify_all();
        }
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::min(queue.size(), kParallelFetches); ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return responders;
}

}  // namespace

NetworkDiscovery& NetworkDiscovery::shared() {
    static auto* discovery = new NetworkDiscovery();
    return *discovery;
}

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(Sources{}) {}

NetworkDiscovery::NetworkDiscovery(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), worker_(std::make_unique<SerialQueue>("Quavel.discovery")) {
    if (!sources_.search)
        sources_.search = [](const std::set<std::string>& known) { return SSDP::search(kSearchSeconds, known); };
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
        const std::vector<std::string> urls = inTurns(search(*responders));
        *responders = describeAll(urls, *responders, describe, [self](NetworkDevice device) {
            MainLoop::post([self, device = std::move(device)]() mutable {
                if (self) self->described(std::move(device));
            });
        }, *stop);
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
