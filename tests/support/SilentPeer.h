#pragma once
// A TCP peer on a loopback address that takes connections and never answers:
// the system completes each handshake, nothing is ever read or sent.

#include <cstdint>
#include <string>

namespace quavel::test {

class SilentPeer {
public:
    // `address`: a 127.0.0.0/8 address, one per peer standing for a host of its own.
    explicit SilentPeer(const std::string& address);
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // "http://<address>:<port><path>".
    std::string url(const std::string& path) const;
    const std::string& address() const { return address_; }

private:
    std::string address_;
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace quavel::test
