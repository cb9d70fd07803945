#pragma once
// Advertises one TCP service on the local network over DNS-SD through the
// Avahi daemon, so that other computers browsing for its type find it. A
// name taken by another machine moves to Avahi's next alternative ("Name #2").
// Without a daemon nothing is advertised and nothing fails; a daemon that
// starts later gets the service then.
//
// Threads: construct and destroy anywhere but Avahi's own thread; the
// callbacks run on Avahi's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quavel {

class DnsSdService {
public:
    // type: "_name._tcp"; name: the instance name shown to browsers.
    DnsSdService(std::string name, std::string type, uint16_t port);
    // Withdraws the advertisement.
    ~DnsSdService();
    DnsSdService(const DnsSdService&) = delete;
    DnsSdService& operator=(const DnsSdService&) = delete;

    // The name the service is published under now (after any collision); ""
    // until the daemon has accepted it. Any thread.
    std::string publishedName() const;

    // The machine's name on the local network as the Avahi daemon announces
    // it ("host.local"), or nothing without a running daemon. Any thread;
    // asks the daemon once per call.
    static std::optional<std::string> hostNameFqdn();

private:
    struct Avahi;
    std::unique_ptr<Avahi> avahi_;
};

}  // namespace quavel
