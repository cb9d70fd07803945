#pragma once
// The SSDP search for UPnP media renderers: two M-SEARCH datagrams to the
// multicast group, then the description URLs the answers name.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

struct SSDP {
    static constexpr std::string_view kGroup = "239.255.255.250";
    static constexpr int kPort = 1900;
    // Description URLs one search keeps: a renderer names one or two, and a
    // host naming hundreds must neither hold the others up nor fill memory.
    static constexpr size_t kLocationsPerHost = 8;
    static constexpr size_t kMaxLocations = 256;

    // The search datagram for one search target.
    static std::string request(std::string_view searchTarget);
    // The description URL an answer from `source` (its sender's address)
    // names in its LOCATION header: only an http URL on the sender's own
    // host counts, so no answer can point the app at a third machine.
    static std::optional<std::string> location(std::string_view datagram, std::string_view source);
    // Sends both searches and listens `seconds` for answers (up to one
    // 250 ms wait more); the distinct description URLs heard, in the order
    // they came: at most kLocationsPerHost of one host and kMaxLocations in
    // all, except that a URL in `known` is kept whatever came before it.
    // Empty when no socket can be made. Blocks: not on the main thread.
    static std::vector<std::string> search(double seconds, const std::set<std::string>& known = {});
};

}  // namespace quavel
