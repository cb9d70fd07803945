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
// step, each after the device says it took the last, with the device muted
// so none of it is heard: Play, and once it reports PLAYING with its clock
// run on two seconds (its sound going; a device paused sooner resumes late),
// Pause, and once it reports PAUSED_PLAYBACK, the Seek to the start position
// and the mute lifted. A device refuses or forgets a Pause or a Seek that
// comes before it plays. Those steps poll a few times a second.
// Seeks and start positions go to the whole second at or below them: some
// devices drop a Seek target's fraction, and the position shown is then
// where the device really is.
//
// Between polls the position runs on from the last report. A device that
// reports whole seconds is taken as anywhere within that second, and a
// playing device's clock may lag what it plays by a second, so the position
// shown does not jump back to such a report; one that falls further behind
// (still preparing after a resume) holds the position shown until it
// catches up.
//
// A device that cannot play what it was given does not always say so
// (UPnPTrackCheck): a failed track is reported as an error and the next one
// starts, as at a track's end.
//
// Main thread: every operation, the poll and every reply. `generation`
// rises with each start, stop and shutdown, and replies of an older one are
// dropped.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/NetworkRenderer.h"
#include "Network/UPnPControl.h"
#include "Network/UPnPTrackCheck.h"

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
    // Drops every request still waiting for the device; shutdown() then sends nothing.
    void abandon() override;
    std::optional<double> initialVolume() const override { return initialVolume_; }
    void setQueue(const std::vector<Track>& queue) override;
    void handle(const CoreCommand& command) override;
    void setVolume(double volume) override;
    CoreStatus status() const override;
    void shutdown() override;

    // One poll of the device: its transport state, position and track.
    void poll();

private:
    // A start that ends paused: the step it waits for the device to report.
    enum class HandOver { Moving, Paused };

    // Everything the renderer knows of the current track as the device gets
    // it; a new one for every start, change of track and stop (begin()).
    struct TrackRun {
        explicit TrackRun(double cannotPlayAfter) : check(cannotPlayAfter) {}
        std::optional<std::string> token;    // its media token, once its URL is handed out
        double startedAt = -1e300;           // when it began
        std::optional<int> nextIndexSet;     // the queue index last announced after it
        double position = 0;                 // last known position …
        double positionAt = 0;               // … and when it was
        bool clockKnown = false;             // reports of the position are of this track (sought, or moved on)
        bool held = false;                   // shown ahead of the device: the position waits for it
        std::optional<double> pendingSeek;   // a position to seek to once the device plays it …
        bool seekAsked = false;              // … asked for by a seek, so sought however close
        std::optional<HandOver> handOver;    // a start that ends paused, under way
        std::optional<double> handOverPlaying;  // when the device first reported playing it …
        std::optional<double> handOverClock;    // … and the lowest position it reported since
        std::optional<double> playedAt;      // when the device took the Play of its start
        std::optional<double> reportedAt;    // the device's last reported position
        std::optional<std::pair<int, double>> namedNext;  // a next track named before its clock started (index, since)
        UPnPTrackCheck check;
    };

    UPnPRenderer(const NetworkDevice& device, Options options);

    double now() const;
    void begin(double from, const std::optional<std::string>& token);
    void start(int index, double at);
    void sendTrack(const Track& track, int index, uint64_t generation, const std::optional<std::string>& url);
    void played(int index);
    bool settled() const;  // past the moment after a start's Play when a device may drop a Seek
    void trackRefused(uint64_t generation, const std::string& reason);
    void handOverStep(const std::string& state, const std::optional<double>& seconds);
    void handedOver();
    void seekTo(double seconds);
    void setMuted(bool muted);
    void pollSoon();
    void announceNext(int index);
    void applyPoll(const std::map<std::string, std::string>& transport,
                   const std::map<std::string, std::string>& position);
    void takePosition(double seconds, bool wholeSecond, bool playing);
    void remember(const std::string& url, int index);
    std::optional<std::string> handOut(const std::string& url);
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
    bool paused_ = false;
    bool stopped_ = true;
    bool muted_ = false;                     // muted by this renderer, for a hand-over
    std::string state_ = "STOPPED";
    std::optional<std::string> loading_;
    ErrorSerial errors_{kUPnPErrorSerialBase};
    uint64_t generation_ = 0;
    uint64_t seeks_ = 0;                     // rises with each Seek: older position reports are stale
    uint64_t pauses_ = 0;                    // rises with each Pause and resume: older polls are stale
    double settleUntil_ = 0;                 // no track is handed to the device before this
    TrackRun track_;
    std::optional<double> initialVolume_;
    // Set once the renderer is abandoned: its requests are no longer wanted.
    const std::shared_ptr<std::atomic<bool>> dropped_ = std::make_shared<std::atomic<bool>>(false);
    bool polling_ = false;                   // a poll waits for its replies
    std::unique_ptr<QTimer> poller_;
};

}  // namespace quavel
