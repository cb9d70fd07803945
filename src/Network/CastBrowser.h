#pragma once
// Finds Chromecasts on the local network over DNS-SD (the "_googlecast._tcp"
// service), each resolved to an address and port, named by its TXT record.

#include <functional>
#include <memory>
#include <vector>

#include "Records/NetworkDevice.h"

namespace quavel {

class CastBrowser {
public:
    // Called on the main thread with the whole current set after every change.
    using Changed = std::function<void(std::vector<NetworkDevice> devices)>;

    virtual ~CastBrowser() = default;
    // Starts browsing; main thread. A browser that cannot start reports nothing.
    virtual void start(Changed changed) = 0;

    // The browser over the system's Avahi daemon.
    static std::unique_ptr<CastBrowser> avahi();
};

}  // namespace quavel
