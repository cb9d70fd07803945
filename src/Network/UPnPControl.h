#pragma once
// How a UPnP renderer reaches its device and the media server: one SOAP
// action at a time, and the media URL of a track. Both work off the main
// thread and answer on it. Tests put a scripted device in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Network/UPnPSoap.h"
#include "Records/Track.h"

namespace quavel {

class UPnPControl {
public:
    using Reply = std::function<void(UPnPSoap::Reply)>;
    using URLReply = std::function<void(std::optional<std::string>)>;
    static constexpr double kTimeout = 6;

    virtual ~UPnPControl() = default;
    // Posts one action to the service's control URL. `done` runs on the main
    // thread with the reply; its error is set for a transport failure (the
    // failure's text) or any answer but 200.
    virtual void send(const std::string& controlURL, const std::string& service, const std::string& action,
                      UPnPSoap::Arguments arguments, Reply done) = 0;
    // The media server's URL for the track's file (a local copy first, for a
    // track of another computer's library), for a device at `peer`; none when
    // it cannot be served. `done` runs on the main thread.
    virtual void mediaURL(const Track& track, const std::string& peer, URLReply done) = 0;
    // Bytes the media server has sent of the file behind a URL's token so
    // far; none for a token it never issued. Answers at once.
    virtual std::optional<uint64_t> served(const std::string& token) const = 0;

    // The real one: requests in order on the thread "Quavel.upnp", files
    // resolved on "Quavel.upnpFile".
    static std::shared_ptr<UPnPControl> network();
};

}  // namespace quavel
