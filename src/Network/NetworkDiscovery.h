#pragma once
// Discovery of network renderers. Not available in this build yet: start()
// searches for nothing and the list of renderers stays empty.

#include <vector>

#include "Records/NetworkDevice.h"

namespace quavel {

class NetworkDiscovery {
public:
    static NetworkDiscovery& shared();
    void start() {}
    bool searching() const { return false; }
    // The renderers found, sorted for display; main thread.
    const std::vector<NetworkDevice>& devices() const { return devices_; }

private:
    std::vector<NetworkDevice> devices_;
};

}  // namespace quavel
