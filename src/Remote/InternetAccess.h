#pragma once
// Access to the phone remote and the shared library from outside the home.
// Switched on, it keeps a TLS identity (internet.p12), has the server open a
// TLS listener from port 47900, asks the home router to forward that port
// (NAT-PMP, then UPnP), registers the public address and port with the
// rendezvous service under a random identifier and asks the service to test
// from outside whether the port answers; the registration is repeated every
// 1800 s. The outcome reaches the server's RemoteState as an InternetStatus.
//
// Its settings live in internet.json (0600) in the support folder: the
// switch, the identifier, the secret that proves it to the service and the
// identity's passphrase. None of them is ever logged.
//
// Threads: the work runs on the thread "Quavel.internet", registrations on
// "Quavel.relay"; reports are posted to the main thread. The public calls
// may come from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Json.h"
#include "Platform/PortMapping.h"
#include "Remote/RemoteServer.h"
#include "Remote/RemoteState.h"
#include "Remote/TlsIdentity.h"

namespace quavel {

class Clock;
class Http;
class PollThread;
class SerialQueue;

class InternetAccess : public InternetHooks {
public:
    static constexpr uint16_t kTlsPort = 47900;
    static constexpr int kTlsAttempts = 10;

    // The contents of internet.json.
    struct Info {
        bool enabled = false;
        std::string id;       // 32 hex digits: the name the service keeps the address under
        std::string secret;   // 48 hex digits: proves the identifier is ours
        std::string p12pass;  // 24 hex digits: the passphrase of internet.p12
        bool operator==(const Info&) const = default;
    };

    using MakeMapping =
        std::function<std::unique_ptr<PortMapping>(uint16_t port, std::function<void(PortMapping::Reply)> reply)>;

    struct Options {
        std::string folder;      // where internet.json and internet.p12 live; "" = the support folder
        std::string rendezvous;  // the service's base URL; "" = the setting, else the default
        const Clock* clock = nullptr;  // nullptr = the system clock
        const Http* http = nullptr;    // nullptr = Http::shared()
        PortMapping::Options mapping;  // for the default MakeMapping
        MakeMapping makeMapping;       // empty = a PortMapping with `mapping`
        double mappingWait = 15;       // seconds the router has before the port is taken as opened by hand
        double reRegister = 1800;      // seconds between two registrations
        double requestTimeout = 20;    // seconds for each request to the service
        uint16_t tlsPort = kTlsPort;   // the first port the TLS listener tries
    };

    // The app's instance, attached to the app's server; made on first use
    // (main thread, before the server's bootstrap).
    static InternetAccess& shared();

    // Reads internet.json and attaches itself to the server.
    InternetAccess(RemoteServer& server, Options options);
    // Detaches, stops its work and removes the router mapping.
    ~InternetAccess() override;
    // Ends its own thread and the requests in flight (the app's instance,
    // never destroyed, at quit); the router mapping stays. A second call
    // does nothing.
    void stop();
    InternetAccess(const InternetAccess&) = delete;
    InternetAccess& operator=(const InternetAccess&) = delete;

    void setEnabled(bool on);
    // Registers and tests again.
    void recheck();
    // The TLS listener's port for the user to open by hand (47900 before it first ran).
    int port() const;
    // A copy of the stored settings.
    Info info() const;
    // Waits until the internet thread has run what was posted and what is
    // due by now on its clock, and the registrations that started have
    // ended. Not on those threads; the reports they post to the main thread
    // run at the loop's next turn.
    void sync();

    // InternetHooks
    bool storedOn() const override;
    void loadIntoState() override;
    void serverReady() override;
    void serverStopped() override;
    void tlsReady(uint16_t port) override;
    std::optional<Json> accessInfo() override;

    // Whether a router's public IPv4 address (4 bytes, network order) is one
    // the internet can reach: not 10/8, 127/8, 100.64/10, 169.254/16,
    // 172.16/12 or 192.168/16.
    static bool isPublic(const std::vector<uint8_t>& octets);

private:
    // On the internet thread.
    void save();
    void report(InternetStatus status);
    void teardown();
    void mapped(const PortMapping::Reply& reply);
    void registerAndCheck(bool manual);
    void ensureTimer();
    void armTimer(uint64_t generation);
    const TlsIdentity* identity();
    // Off it (the relay thread): the status the service's answers give; none when cancelled.
    std::optional<InternetStatus> relay(Info info, std::string address, int port, bool manual);

    RemoteServer& server_;
    Options options_;
    std::string rendezvous_;
    const Clock& clock_;
    const Http& http_;
    std::string jsonPath_, p12Path_;

    mutable std::mutex lock_;
    Info info_;                // guarded by lock_
    std::string fingerprint_;  // of the loaded identity, "" before; guarded by lock_

    // The internet thread only.
    std::optional<TlsIdentity> identity_;
    std::unique_ptr<PortMapping> mapping_;
    uint64_t mappingGeneration_ = 0;
    std::string publicIP_;
    int publicPort_ = 0;
    std::atomic<int> tlsPort_{0};
    bool timerArmed_ = false;
    uint64_t timerGeneration_ = 0;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // reports posted to the main thread check it
    std::atomic<bool> cancel_{false};                          // stops requests in flight on destruction
    std::unique_ptr<SerialQueue> relayQueue_;
    std::unique_ptr<PollThread> queue_;  // last: stopped first
};

}  // namespace quavel
