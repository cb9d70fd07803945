#pragma once
// The SSDP search for UPnP media renderers: two M-SEARCH datagrams to the
// multicast group, sent again within the answer window, then the description
// URLs the answers name.

#include <atomic>
#include <cstddef>
#include <functional>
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
    // Each search datagram goes out this many times over the first half of
    // the window (UDP may lose a search or its answer; UPnP asks a control
    // point to send more than once), every answer still within the listening.
    static constexpr int kSendings = 3;
    // The receive buffer asked for (the system may give less): a flood of
    // answers waits there while the listener reads it in batches.
    static constexpr int kReceiveBuffer = 4 << 20;
    // Description URLs one search keeps waiting to be fetched (LocationQuota).
    static constexpr size_t kLocationsPerHost = LocationQuota::kWaiting;
    static constexpr size_t kMaxLocations = LocationQuota::kHosts * LocationQuota::kWaiting;

    // The search datagram for one search target.
    static std::string request(std::string_view searchTarget);
    // The description URL an answer from `source` (its sender's address)
    // names in its LOCATION header: only an http URL on the sender's own
    // host counts, so no answer can point the app at a third machine.
    static std::optional<std::string> location(std::string_view datagram, std::string_view source);

    // A description URL heard `elapsed` seconds into the search; `local`:
    // its sender is on a network this machine is on.
    using Heard = std::function<void(const std::string& url, double elapsed, bool local)>;
    // Sends the searches and listens `seconds` for answers (up to one 250 ms
    // wait more), handing each LOCATION to `heard` as it comes. Returns at
    // once when no socket can be made, and within 250 ms once `stop` is set.
    // Blocks: not on the main thread.
    static void listen(double seconds, const Heard& heard, const std::atomic<bool>* stop = nullptr);
    // listen(), keeping the distinct description URLs a LocationQuota keeps
    // (a URL in `known` whatever came before it), in its order.
    static std::vector<std::string> search(double seconds, const std::set<std::string>& known = {});
};

}  // namespace quavel
