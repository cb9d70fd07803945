#pragma once
// The SSDP search for UPnP media renderers: two M-SEARCH datagrams to the
// multicast group, then the description URLs the answers name.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Network/LocationQuota.h"

namespace quavel {

struct SSDP {
    static constexpr std::string_view kGroup = "239.255.255.250";
    static constexpr int kPort = 1900;
    // The MX the search sends: devices answer within this many seconds.
    static constexpr double kAnswerWindow = 2;
    // Description URLs one search keeps (LocationQuota).
    static constexpr size_t kLocationsPerServer = LocationQuota::kPerServer;
    static constexpr size_t kMaxLocations = LocationQuota::kTotal;

    // The search datagram for one search target.
    static std::string request(std::string_view searchTarget);
    // The description URL an answer from `source` (its sender's address)
    // names in its LOCATION header: only an http URL on the sender's own
    // host counts, so no answer can point the app at a third machine.
    static std::optional<std::string> location(std::string_view datagram, std::string_view source);
    // Sends both searches and listens `seconds` for answers (up to one
    // 250 ms wait more); the distinct description URLs heard that a
    // LocationQuota keeps (a URL in `known` whatever came before it), in its
    // order. Empty when no socket can be made. Blocks: not on the main thread.
    static std::vector<std::string> search(double seconds, const std::set<std::string>& known = {});
};

}  // namespace quavel
