#pragma once
// The SSDP search for UPnP media renderers: two M-SEARCH datagrams to the
// multicast group, then the description URLs the answers name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

struct SSDP {
    static constexpr std::string_view kGroup = "239.255.255.250";
    static constexpr int kPort = 1900;

    // The search datagram for one search target.
    static std::string request(std::string_view searchTarget);
    // The description URL an answer from `source` (its sender's address)
    // names in its LOCATION header: only an http URL on the sender's own
    // host counts, so no answer can point the app at a third machine.
    static std::optional<std::string> location(std::string_view datagram, std::string_view source);
    // Sends both searches and listens `seconds` for answers (up to one
    // 250 ms wait more); the distinct description URLs heard, in no
    // particular order. Empty when no socket can be made. Blocks: not on the
    // main thread.
    static std::vector<std::string> search(double seconds);
};

}  // namespace quavel
