#pragma once
// Asks the home router to forward a TCP port from its public address to this
// machine: NAT-PMP first (libnatpmp), then a UPnP Internet Gateway Device
// (found by miniupnpc's SSDP search; its description and SOAP calls go
// through Http, each with a total deadline, since any host on the LAN may
// answer the search and then trickle its reply). The mapping is renewed at
// half its lease for as long as the object lives, and removed when it goes.
// Every answer of the router, the first one and those after a renewal,
// reaches `reply` on the mapping's own thread, never after the destructor
// began; when neither protocol gets a mapping, one reply carries an error.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quavel {

class PortMapping {
public:
    struct Reply {
        int error = 0;                // 0 when mapped
        std::vector<uint8_t> octets;  // the public IPv4 address, network order
        int port = 0;                 // the public port
    };

    struct Options {
        // The NAT-PMP gateway's IPv4 address; nullopt = the default route's
        // gateway, "" = NAT-PMP is not asked.
        std::optional<std::string> natpmpGateway;
        // The IGD's description URL; nullopt = found by SSDP, "" = UPnP is not asked.
        std::optional<std::string> igdDescription;
        double natpmpWait = 2;     // seconds the NAT-PMP gateway has to answer each request
        int ssdpWaitMs = 2000;     // how long SSDP discovery listens
        double igdWait = 3;        // seconds each exchange with an IGD may take in all
        uint32_t lease = 7200;     // seconds asked for
    };
    static constexpr size_t kMaxIgds = 4;  // IGDs found by the search that are asked, in the order they answered

    PortMapping(uint16_t port, Options options, std::function<void(Reply)> reply);
    // Stops what is under way (an exchange in flight within about a second,
    // an SSDP search within ssdpWaitMs), removes the mapping (best effort,
    // within igdWait) and joins the thread.
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

private:
    struct Granted {
        Reply reply;
        uint32_t lease = 0;  // seconds; 0 = until removed
    };
    void run();
    void runGuarded();  // the thread's top: what run throws is said as a failure
    std::optional<Granted> natpmp();
    std::optional<Granted> upnp();
    std::optional<Granted> upnpVia(const std::string& description);
    // One SOAP action on the IGD's control URL: the reply's body, or nullopt
    // with the UPnP error code in *error (0 when there was none).
    std::optional<std::string> soap(const std::string& action, const std::string& arguments, int* error,
                                    bool cancellable = true);
    void remove();
    bool stopping();
    // Waits up to `seconds` or until stopped; true when stopped.
    bool waitStop(double seconds);

    const uint16_t port_;
    const Options options_;
    const std::function<void(Reply)> reply_;
    enum class Via { none, natpmp, upnp } via_ = Via::none;  // the thread only
    std::string upnpControl_, upnpService_;                 // the thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // guarded by mutex_; replies are made holding it
    std::atomic<bool> cancel_{false};  // stops an exchange in flight
    std::thread thread_;
};

}  // namespace quavel
