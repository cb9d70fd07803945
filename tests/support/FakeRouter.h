#pragma once
// Stand-ins for a home router's port mapping, on loopback only: a NAT-PMP
// responder on UDP port 5351 of its own 127.x.y.z address, a UPnP Internet
// Gateway Device (description and SOAP control) over HTTP, and a LAN host
// posing as one that trickles its description a byte at a time.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LocalHttpServer.h"

namespace quavel::test {

class FakeNatPmp {
public:
    struct Config {
        std::string publicAddress = "203.0.113.7";
        int mappedPort = 0;        // 0 = the port asked for
        uint32_t lifetime = 7200;
        uint16_t result = 0;       // the result code of every answer
        bool silent = false;       // never answers
    };
    explicit FakeNatPmp(Config config);
    ~FakeNatPmp();
    // The gateway address to point libnatpmp at.
    const std::string& gateway() const { return address_; }
    // Mapping requests seen: (private port, lifetime).
    std::vector<std::pair<int, uint32_t>> mappings() const;

private:
    void serve();
    Config config_;
    std::string address_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, uint32_t>> mappings_;  // guarded by mutex_
    std::thread thread_;
};

class FakeIgd {
public:
    explicit FakeIgd(std::string externalAddress = "198.51.100.20", int addError = 0);
    std::string descriptionUrl() const { return http_->url("/rootDesc.xml"); }
    // The SOAP actions called, in order ("AddPortMapping", ...).
    std::vector<std::string> actions() const;
    // The body of the last call of that action.
    std::string lastBody(const std::string& action) const;

private:
    std::string external_;
    int addError_;
    std::unique_ptr<LocalHttpServer> http_;
};

// Answers every connection with the head of a long description, then one
// byte every `interval` seconds, for as long as it lives.
class TricklingIgd {
public:
    explicit TricklingIgd(double interval = 0.2);
    ~TricklingIgd();
    std::string descriptionUrl() const;
    // Connections accepted so far.
    int connections() const { return connections_.load(); }

private:
    void serve();
    double interval_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quavel::test
