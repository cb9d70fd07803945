#pragma once
// The network renderers the player can hand its queue to: UPnP/DLNA media
// renderers, found by an SSDP search when discovery starts, every 90 s and
// whenever a view asks, and Chromecasts, found continuously over DNS-SD.
// Devices are never stored: after a restart the list fills again. A
// renderer is listed as soon as its description is read; one that did not
// answer a search leaves the list when that search ends. Descriptions are
// fetched while the search still listens (DescriptionFetcher), a few of each
// host, each host in its turn. A UDN that more than one address claims is
// contested, whichever answered first: it is listed once for each address,
// never merged; each entry drives the address it was described at, shows
// that address beside its name, and has an id of its own that names the
// address too: none keeps the UDN alone for id, so an id a client learnt
// selects neither.
//
// Main thread: every member and signal. The search and the description
// downloads run on the thread "Quavel.discovery"; only their results come
// back to the main thread. stop() ends them at quit.

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Network/CastBrowser.h"
#include "Network/DescriptionFetcher.h"
#include "Network/SSDP.h"
#include "Records/NetworkDevice.h"

class QTimer;

namespace quavel {

class StoppableQueue;

class NetworkDiscovery : public QObject {
    Q_OBJECT

public:
    static constexpr double kRefreshInterval = 90;
    static constexpr double kSearchSeconds = 3;

    using Describe = DescriptionFetcher::Describe;

    struct Sources {
        // One search: hands each description URL heard to `heard`; blocks.
        // Empty: SSDP::listen.
        std::function<void(const SSDP::Heard& heard)> search;
        Describe describe;  // empty: UPnPDescription::fetch
        // The Chromecast browser; none: the DNS-SD one over Avahi, made at start().
        std::unique_ptr<CastBrowser> casts;
        bool runTimer = true;  // the 90 s refresh
    };

    static NetworkDiscovery& shared();
    NetworkDiscovery();
    explicit NetworkDiscovery(Sources sources, QObject* parent = nullptr);
    ~NetworkDiscovery() override;

    // Starts browsing for Chromecasts, runs the first refresh and the 90 s
    // timer. Only the first call does anything.
    void start();
    // Starts one UPnP search unless one is running; returns at once.
    void refresh();
    // At quit: the search under way and its fetches end at once, and no
    // other starts; the worker is waited for a bounded time, as any quit's.
    // The Chromecast browser ends, its thread joined.
    void stop();
    // True from the start to the end of a UPnP search.
    bool searching() const { return searching_; }
    // The renderers found, sorted for display.
    const std::vector<NetworkDevice>& devices() const { return devices_; }

signals:
    // devices() or searching() changed.
    void changed();

private:
    void described(NetworkDevice device);
    void finishRefresh();
    void castsChanged(std::vector<NetworkDevice> casts);
    void publish();

    // A renderer as described: its UDN (a UPnP device's id as described) at an address.
    struct Claim {
        std::string udn;
        std::string host;
        auto operator<=>(const Claim&) const = default;
    };

    // The id of a claim of a UDN that another address claims too.
    static std::string contestedID(const Claim& claim);

    Sources sources_;
    bool started_ = false;
    bool searching_ = false;
    std::map<Claim, NetworkDevice> upnpFound_;  // the last finished search, and the running one's finds
    std::map<Claim, NetworkDevice> heard_;      // described in the running search
    std::map<std::string, NetworkDevice> castFound_;  // by id
    std::vector<NetworkDevice> devices_;
    std::unique_ptr<QTimer> timer_;
    // The worker's own: the description URLs of the last search's renderers.
    std::shared_ptr<std::set<std::string>> responders_ = std::make_shared<std::set<std::string>>();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<StoppableQueue> worker_;          // last: joined before the rest goes
};

}  // namespace quavel
