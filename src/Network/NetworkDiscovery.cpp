#include "Network/NetworkDiscovery.h"

namespace quavel {

NetworkDiscovery& NetworkDiscovery::shared() {
    static NetworkDiscovery discovery;
    return discovery;
}

}  // namespace quavel
