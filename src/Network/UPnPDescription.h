#pragma once
// A UPnP device description read into the NetworkDevice of a media renderer
// this app can drive, or into nothing. Outside input: the document is read
// only up to kMaxBytes, without its document type declaration, and only when
// its root is a UPnP device description; control and icon URLs count only
// when they are plain http on the description's own host, so a description
// cannot send requests elsewhere.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "Records/NetworkDevice.h"

namespace quavel {

class Http;

struct UPnPDescription {
    static constexpr size_t kMaxBytes = 256 * 1024;
    static constexpr double kTimeout = 4;

    // The renderer described by `bytes`, fetched from `url`; none when it
    // has no usable AVTransport service. Pure; any thread.
    static std::optional<NetworkDevice> parse(std::string_view bytes, const std::string& url);
    struct Fetched {
        std::optional<NetworkDevice> device;
        bool timedOut = false;  // no whole answer came within the time given
    };
    // Downloads and parses the description at url: a 200 answer within
    // `timeout` seconds, no redirect; ended at once by Http::cancel(*cancel).
    // Blocks; not on the main thread.
    static Fetched fetch(const std::string& url, const Http& http, double timeout = kTimeout,
                         const std::atomic<bool>* cancel = nullptr);
};

}  // namespace quavel
