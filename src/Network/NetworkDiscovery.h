#pragma once
// The network renderers the player can hand its queue to: UPnP/DLNA media
// renderers, found by an SSDP search when discovery starts, every 90 s and
// whenever a view asks, and Chromecasts, found continuously over DNS-SD.
// Devices are never stored: after a restart the list fills again. A
// renderer is listed as soon as its description is read; one that did not
// answer a search leaves the list when that search ends. A search takes at
// most a few description URLs from each server and a bounded number in all;
// their descriptions are fetched a few at a time, those of the last search's
// renderers first, then those of servers that answered as renderers do, and
// each new one first with a short try, so that many slow hosts cannot hold
// up a renderer that answers at once. The fetching
// of one search has a budget of time, after which the search ends.
//
// Main thread: every member and signal. The search and the description
// downloads run on the thread "Quavel.discovery"; only their results come
// back to the main thread.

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
#include "Network/UPnPDescription.h"
#include "Records/NetworkDevice.h"

class QTimer;

namespace quavel {

class SerialQueue;

class NetworkDiscovery : public QObject {
    Q_OBJECT

public:
    static constexpr double kRefreshInterval = 90;
    static constexpr double kSearchSeconds = 3;

    // The renderer a description URL describes, given at most `timeout` seconds; blocks.
    using Describe = std::function<UPnPDescription::Fetched(const std::string& url, double timeout)>;

    struct Sources {
        // The description URLs one search keeps: a few of each server and a
        // bounded number in all, and those of `known` (the last search's
        // renderers) whatever else comes (LocationQuota); blocks. Empty: SSDP::search.
        std::function<std::vector<std::string>(const std::set<std::string>& known)> search;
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

    Sources sources_;
    bool started_ = false;
    bool searching_ = false;
    std::map<std::string, NetworkDevice> upnpFound_;  // by id: the last finished search, and the running one's finds
    std::map<std::string, NetworkDevice> heard_;      // by id, described in the running search
    std::map<std::string, NetworkDevice> castFound_;  // by id
    std::vector<NetworkDevice> devices_;
    std::unique_ptr<QTimer> timer_;
    // The worker's own: the description URLs of the last search's renderers.
    std::shared_ptr<std::set<std::string>> responders_ = std::make_shared<std::set<std::string>>();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SerialQueue> worker_;             // last: joined before the rest goes
};

}  // namespace quavel
