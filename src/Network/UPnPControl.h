#pragma once
// How a UPnP renderer reaches its device and the media server: one SOAP
// action at a time for each device, and the media URL of a track. Both work
// off the main thread and answer on it. Tests put a scripted device in its place.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Network/UPnPSoap.h"
#include "Records/Track.h"
#include "Platform/CallLimits.h"

namespace quavel {

class UPnPControl {
public:
    using Reply = std::function<void(UPnPSoap::Reply)>;
    using URLReply = std::function<void(std::optional<std::string>)>;
    // Once set, the requests sent with it are no longer wanted: one still
    // waiting for its device is never sent, one under way is cut short.
    using Dropped = std::shared_ptr<std::atomic<bool>>;
    static constexpr double kTimeout = limits::kControlSeconds;
    // A request goes after the device's requests sent before it, or at once
    // beside them: a device is silenced so while a request it does not
    // answer holds up the others (the Pause the silence stands in for).
    enum class Order { inTurn, atOnce };

    virtual ~UPnPControl() = default;
    // Posts one action to the service's control URL, after the requests
    // already sent to the same device (scheme, host and port). `done` runs on
    // the main thread with the reply; its error is set for a transport
    // failure (the failure's text), a dropped request, any answer but 200, or
    // a request not sent: a SetVolume or Seek still waiting when a newer one
    // to the same URL comes, or one past the bound of requests waiting for a
    // device that does not answer.
    virtual void send(const std::string& controlURL, const std::string& service, const std::string& action,
                      UPnPSoap::Arguments arguments, Reply done, Dropped dropped = nullptr,
                      Order order = Order::inTurn) = 0;
    // A request that may follow an answer at once: an action to the same
    // service, with the answer's own `done` after the first's.
    struct FollowUp {
        std::string action;
        UPnPSoap::Arguments arguments;
        Reply done;
    };
    // Decides from an answer whether a request follows it; may run on any thread.
    using Follow = std::function<std::optional<FollowUp>(const UPnPSoap::Reply&)>;
    // send() in turn, and the request `follow` makes of its answer goes to
    // the device the moment the answer comes, ahead of every request waiting
    // for it, and is never dropped: a device back after it stopped answering
    // is stopped before the main thread next turns (at a start, a tenth of a
    // second may pass) while it plays on from what it holds. `done` runs
    // before the follow-up's.
    virtual void sendThen(const std::string& controlURL, const std::string& service, const std::string& action,
                          UPnPSoap::Arguments arguments, Reply done, Follow follow, Dropped dropped = nullptr) = 0;
    // The media server's URL for the track's file (a local copy first, for a
    // track of another computer's library), for a device at `peer`; none when
    // it cannot be served. `done` runs on the main thread.
    virtual void mediaURL(const Track& track, const std::string& peer, URLReply done) = 0;
    // Bytes the media server has sent of the file behind a URL's token so
    // far; none for a token it never issued. Answers at once.
    virtual std::optional<uint64_t> served(const std::string& token) const = 0;

    // The real one: each device's requests in order on a thread of its own
    // while it has any (and a short while after, for the next), so a device
    // that does not answer holds up no other,
    // and waited for a bounded time at quit (BoundedCalls::drainAll); files
    // resolved on "Quavel.upnpFile".
    static std::shared_ptr<UPnPControl> network();
    // At the end of the process, once the drain gave the last requests their
    // time: the real one's requests still under way are cut short, none is
    // sent or answered after, and the threads that sent them are joined
    // (limits::kSparingSeconds at most). What a device is still owed is kept
    // for its next answer, in the next run.
    static void endAtQuit();
};

}  // namespace quavel
