#pragma once
// Plays the player's queue on a UPnP AV/DLNA media renderer. The device gets
// one track at a time (SetAVTransportURI, then Play) and the next one in
// advance (SetNextAVTransportURI) so it can go on without a gap; it fetches
// the audio from the media server. A poll once a second reads its transport
// state and position, follows it to the announced track once its clock
// starts again for it, and starts the next track itself when the device
// stops at the end of one.
//
// A track that is to start paused (a hand-over from a pause) goes step by
// step, each after the device says it took the last: Play, and once it
// reports PLAYING, Pause, and once it reports PAUSED_PLAYBACK, the Seek to
// the start position; a device refuses or forgets a Pause or a Seek that
// comes before it plays. Those steps poll a few times a second.
//
// A device that cannot play what it was given does not always say so: one
// that never got the file (refused, gone, unreadable) may go on reporting
// PLAYING at the start of the track. When it reports playing for a while,
// its position has never left the start, and the media server has sent
// almost nothing of the file since the URL was handed over, the track
// failed; so it has when the device reports ERROR_OCCURRED without playing
// it, or stops before it ever played with almost nothing fetched. A failed
// track is reported as an error and the next one starts, as at a track's
// end. Either sign alone is not enough: some devices report 0:00:00 all
// along, and a device may play a file it fetched long ago.
//
// Main thread: every operation, the poll and every reply. `generation`
// rises with each start, stop and shutdown, and replies of an older one are
// dropped.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/NetworkRenderer.h"
#include "Network/UPnPControl.h"

class QTimer;

namespace quavel {

class Clock;

class UPnPRenderer : public NetworkRenderer, public std::enable_shared_from_this<UPnPRenderer> {
public:
    struct Options {
        std::shared_ptr<UPnPControl> control;  // empty: UPnPControl::network()
        const Clock* clock = nullptr;          // nullptr: the system clock
        bool runTimer = true;                  // the 1 s poll; tests call poll() themselves
        // Seconds a device may report playing a track from its start, with
        // almost nothing of the file fetched, before the track counts as failed.
        double cannotPlayAfter = 10;
    };

    // The renderer for a UPnP device; none for a device of another kind.
    static std::shared_ptr<UPnPRenderer> make(const NetworkDevice& device);
    static std::shared_ptr<UPnPRenderer> make(const NetworkDevice& device, Options options);
    ~UPnPRenderer() override;

    std::string kindName() const override { return "UPnP"; }
    // Reads the device's volume. Reports no connection only when the device
    // cannot be reached at all; a device without volume control connects.
    void connect(std::function<void(bool connected)> done) override;
    std::optional<double> initialVolume() const override { return initialVolume_; }
    void setQueue(const std::vector<Track>& queue) override;
    void handle(const CoreCommand& command) override;
    void setVolume(double volume) override;
    CoreStatus status() const override;
    void shutdown() override;

    // One poll of the device: its transport state, position and track.
    void poll();

private:
    UPnPRenderer(const NetworkDevice& device, Options options);

    double now() const;
    void start(int index, double at);
    void sendTrack(const Track& track, int index, uint64_t generation, double at, const std::optional<std::string>& url);
    void trackRefused(uint64_t generation, const std::string& reason);
    void handOverStep(const std::string& state);
    void handedOver();
    void pollSoon();
    void announceNext(int index);
    void applyPoll(const std::map<std::string, std::string>& transport,
                   const std::map<std::string, std::string>& position);
    void remember(const std::string& url, int index);
    std::optional<std::string> handOut(const std::string& url);
    void trackBegins(double from, const std::optional<std::string>& token);
    bool fetchedLittle() const;
    void trackFailed();
    double currentPosition() const;
    void send(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done = {});
    std::weak_ptr<UPnPRenderer> weak() { return weak_from_this(); }

    const NetworkDevice device_;
    const std::string avURL_;
    const std::optional<std::string> rcURL_;
    const std::shared_ptr<UPnPControl> control_;
    const Clock& clock_;
    const double cannotPlayAfter_;

    std::vector<Track> queue_;
    uint64_t queueVersion_ = 0;              // rises with each setQueue: stale tokens are not recorded
    std::optional<int> index_;
    std::map<std::string, int> tokens_;      // media token → queue index
    // Media token → bytes the media server had sent under it when its URL
    // was last handed to the device.
    std::map<std::string, uint64_t> servedBefore_;
    std::optional<int> nextIndexSet_;
    bool paused_ = false;
    bool stopped_ = true;
    std::string state_ = "STOPPED";
    double position_ = 0;
    double positionAt_ = 0;
    std::optional<std::string> loading_;
    ErrorSerial errors_{kUPnPErrorSerialBase};
    double startedAt_;
    uint64_t generation_ = 0;
    std::optional<double> pendingSeek_;
    // A start that ends paused, waiting for the device to report this state
    // before its next step; none when no such start is under way.
    std::optional<std::string> handOverAwaits_;
    // The device's last reported position, and a track it named before its
    // clock started again for it: the device still plays the one before.
    std::optional<double> reportedAt_;
    std::optional<std::pair<int, double>> namedNext_;  // (queue index, when first named)
    uint64_t seeks_ = 0;                     // rises with each Seek: older position reports are stale
    // The current track as the device gets it: its media token, the position
    // it starts from (or was last sought to), whether a reported position
    // has left that start, and since when the device reports playing it.
    std::optional<std::string> currentToken_;
    double startFrom_ = 0;
    bool leftStart_ = false;
    std::optional<double> playingSince_;
    std::optional<double> initialVolume_;
    bool polling_ = false;                   // a poll waits for its replies
    std::unique_ptr<QTimer> poller_;
};

}  // namespace quavel
