#pragma once
// Discovery of network renderers. Not available in this build yet: start()
// searches for nothing and the list of renderers stays empty.

namespace quavel {

class NetworkDiscovery {
public:
    static NetworkDiscovery& shared();
    void start() {}
    bool searching() const { return false; }
};

}  // namespace quavel
