#pragma once
// Plays the player's queue on a Chromecast through its Default Media
// Receiver: the renderer launches it, connects to it and sends it one LOAD
// per track with a media-server URL, from which the device fetches the file
// itself. The device's media status is mirrored into the status the player
// polls; when a track ends there, the renderer starts the next one.
//
// Main thread: every operation, every message and the heartbeat. Only the
// media URL is made elsewhere; `generation` rises with every start, stop and
// shutdown, and a URL that arrives for an older one is dropped.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/CastChannel.h"
#include "Network/NetworkRenderer.h"

class QTimer;

namespace quavel {

class Clock;

class CastRenderer : public NetworkRenderer, public std::enable_shared_from_this<CastRenderer> {
public:
    static constexpr const char* kMediaReceiver = "CC1AD845";
    static constexpr double kHeartbeatInterval = 5;
    static constexpr double kIdleWindow = 2;  // an IDLE this soon after a LOAD is the LOAD's own

    using URLReply = std::function<void(std::optional<std::string>)>;
    struct Options {
        std::unique_ptr<CastConnection> connection;  // none: TLS, checked against CastPins::shared()
        const Clock* clock = nullptr;                // nullptr: the system clock
        // The media-server URL of a track for a device at `peer`, answered on
        // the main thread. Empty: the media server, off the main thread.
        std::function<void(const Track&, const std::string& peer, URLReply)> mediaURL;
        CastChannel::Timing timing;
        bool runTimer = true;                        // the 5 s heartbeat; tests call heartbeat()
    };

    // The renderer for a Chromecast; none for a device of another kind or
    // without a usable port.
    static std::shared_ptr<CastRenderer> make(const NetworkDevice& device);
    static std::shared_ptr<CastRenderer> make(const NetworkDevice& device, Options options);
    ~CastRenderer() override;

    std::string kindName() const override { return "Chromecast"; }
    void connect(std::function<void(bool connected)> done) override;
    std::optional<double> initialVolume() const override { return initialVolume_; }
    void setQueue(const std::vector<Track>& queue) override;
    void handle(const CoreCommand& command) override;
    void setVolume(double volume) override;
    CoreStatus status() const override;
    void shutdown() override;

    // One heartbeat: PING, and the media status while a track plays.
    void heartbeat();
    // Whether the track can be handed to the device (not DSD, a known extension).
    static bool castable(const Track& track);

private:
    CastRenderer(const NetworkDevice& device, Options options);

    double now() const;
    // Plays from the first castable track at or after `first`; `paused`: it
    // loads paused (a pause asked for while the media receiver was launching).
    void play(int first, double at, bool paused = false);
    void load(const Track& track, const std::string& transport, uint64_t generation, double at,
              const std::optional<std::string>& url);
    void media(Json payload);
    double currentPosition() const;
    void report(std::string text);
    void handleMessage(const CastMessage::Message& message);
    void receiverStatus(const Json& status);
    void mediaStatus(const Json& message);
    void trackEnded();
    std::weak_ptr<CastRenderer> weak() { return weak_from_this(); }

    const NetworkDevice device_;
    const Clock& clock_;
    std::function<void(const Track&, const std::string&, URLReply)> mediaURL_;
    std::unique_ptr<CastChannel> channel_;
    bool runTimer_;

    std::optional<std::string> transportID_;
    std::optional<int64_t> sessionID_;
    std::vector<Track> queue_;
    std::optional<int> index_;
    bool paused_ = false;
    bool stopped_ = true;
    double position_ = 0;
    double positionAt_;
    std::string playerState_ = "IDLE";
    std::optional<std::string> loading_;
    ErrorSerial errors_{kCastErrorSerialBase};
    std::unique_ptr<QTimer> heartbeat_;
    std::optional<std::pair<int, double>> pendingPlay_;
    // A pause, play, seek or stop asked for while a LOAD has no media session
    // yet: sent once the device reports one.
    std::optional<Json> pendingMedia_;
    double loadedAt_;
    uint64_t generation_ = 0;
    std::optional<double> initialVolume_;
};

}  // namespace quavel
