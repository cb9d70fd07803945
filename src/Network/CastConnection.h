#pragma once
// The byte pipe under a Cast channel: one TLS connection to a Chromecast.
// Cast devices present self-signed certificates, so the chain is not
// verified; the device's key is pinned on first use instead (CastPins) and a
// changed one is refused. Tests put a scripted pipe in its place.
//
// Main thread: every call and every event.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Records/NetworkDevice.h"

namespace quavel {

class CastPins;

class CastConnection {
public:
    struct Events {
        std::function<void()> ready;                        // the TLS session is up
        std::function<void(std::string reason)> failed;     // connecting failed (reason: a short text)
        std::function<void(std::string_view bytes)> received;
        std::function<void()> ended;                        // an open session ended or broke
    };

    virtual ~CastConnection() = default;
    // Connects to the device's host (with its IPv6 zone) and port.
    virtual void open(const NetworkDevice& device, Events events) = 0;
    // Queues bytes for sending; a failed send shows on the read side.
    virtual void write(std::string bytes) = 0;
    // Closes the connection: what was written still goes out, within about a
    // second, before the session ends. No event follows.
    virtual void close() = 0;

    // TLS 1.2 or later over Qt's OpenSSL backend, checked against `pins`.
    static std::unique_ptr<CastConnection> tls(CastPins& pins);
    // Quitting: waits for the TLS connections being closed to finish, at
    // most about a second in all.
    static void finishClosing();
};

}  // namespace quavel
