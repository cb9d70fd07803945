#pragma once
// Plays the player's queue on a UPnP AV/DLNA media renderer. The device gets
// one track at a time (SetAVTransportURI, then Play) and the next one in
// advance (SetNextAVTransportURI) so it can go on without a gap; it fetches
// the audio from the media server. A poll once a second reads its transport
// state and position, follows it to the announced track once its clock
// starts again for it, and starts the next track itself when the device
// stops at the end of one.
//
// A start at a position, or one that is to end paused (a hand-over), goes
// through one small sequence, each step after the device says it took the
// last, so none of the track is heard before it plays where it should:
// loading (SetAVTransportURI) → muted (its mute read, set, and read back) → playing
// (Play, until its clock has run on two seconds: its sound going; a device
// paused sooner resumes late) → pausing (Pause, until PAUSED_PLAYBACK after
// its answer, and for one to end paused until its clock has then stood
// still half a second; asked again each second it still plays, as a device
// may drop one) →
// the Seek to the start position, and Play when it is to play, heard once
// its sound reaches the position (it plays from the whole second below) → done. Every
// way out (heard, given up, a Stop, a newer start, a track the device moved
// on to by itself, a device gone) passes one exit, which leaves the
// device as its owner had it: its own mute (a device muted before stays so),
// or, where mute is missing, refused or ignored, its volume, set to 0
// meanwhile. A device that does not answer is owed that, and given it once
// it answers again; a mute set here is never taken for its owner's. A
// device that can be silenced neither way is paused as soon as it plays. One
// that refuses Pause is sought while playing, silenced, to the whole second
// before the position, and heard once its clock has got to the position; if
// it is to end paused it is stopped instead, shown paused at the position,
// and started again there on resume.
// A user's Pause before the device's sound got going, or while it is still
// silenced on its way to the position, takes the same way: silenced at once
// (heard again only once it reports paused; silenced again at each poll
// until its sound is going, as a device setting its sound up may lose a
// mute), paused once it can be, and taken back to the pause point.
// A user's Pause of a track heard is held to as a hand-over's: asked again
// when the device refuses or drops it, the device silenced meanwhile (at
// once beside the Pause, when it leaves that unanswered a second, or when
// the track ends too soon after it with a next one to follow), and
// stopped at the position when it will not pause (shown paused there, and
// started again there on resume). It holds on the track the device moves
// on to meanwhile: silenced, paused there and taken back to its start. A
// resume while it is silenced asks no Pause again: the device is taken back
// to where it paused and played, beside the requests it holds, and heard.
// The steps poll a few times a second.
// Seeks go to the whole second at or below them (a start position that
// plays on and cannot be silenced: the nearest): some devices drop a Seek
// target's fraction, and the position shown is then where the device really is.
//
// The volume read at the connection is the device's, and a volume it has
// already is never sent: some devices end their owner's mute at any SetVolume.
//
// After a start from the top or a change to the next track by the device,
// the position shown is timed by the moment the device's clock turns a
// second (a report of playing at 0 may come seconds before any sound): it
// is polled a few times a second until a turn is seen between two close
// polls. At a start from stopped, whose sound may begin over a second after
// the device says it plays (gmediarender's, at its first start and at some
// after), the position shown stays at the device's reports until then, and
// that turn times it. At a start while it plays another track the position
// shown runs from the answer to the Play, as far as the device's reports
// allow (from its first report of playing, for a device that said after its
// Play that it was not playing yet), however late the polls come on a busy
// machine; one still at its first second when a sound begun then would have
// turned its clock sounds late, or not yet, and is shown no further than
// that second. A clock that turns up to about half a
// second late for a sound begun at the Play, or at the answer to a Seek of
// a playing device, is taken as lagging its sound (gmediarender's does, by a
// lag drawn anew at each start from stopped and each seek), and that lag is
// allowed for at the changes of track the device makes by itself.
// Between polls the position runs on from the last report. A device that
// reports whole seconds is taken as anywhere within that second, and a
// playing device's clock may lag what it plays by a second after a resume,
// so the position shown does not jump back to such a report; one that falls
// further behind (still preparing after a resume) holds the position shown
// until it catches up. After a Seek of a playing device, the position shown
// does not run ahead of its reports until a turn of its clock times it.
//
// A device that cannot play what it was given does not always say so
// (UPnPTrackCheck): a failed track is reported as an error and the next one
// starts, as at a track's end. One that says it plays a track of which it
// has fetched nothing for a few seconds, or whose clock stays at the start
// for a few more, is stopped and told to play it once more (gmediarender
// may hold on to a stream that failed before).
// A device that answers no poll for as long as a request may take is said
// to be gone, and playback stops there. It is asked again as soon as an ask
// runs out whether it answers; one that does, still playing a track of ours,
// is stopped at that first answer, so that it does not play on while shown
// stopped. The renderer's last Stop (another output chosen, or a quit) is
// owed until the device answers it (UPnPOwed), in this run or the next.
//
// The position shown is kept by UPnPRendererClock, whether the device still
// answers by UPnPRendererReach, what it is owed by UPnPOwed, and whether
// what it plays fails by UPnPTrackCheck.
//
// Main thread: every operation, the poll and every reply. `generation`
// rises with each start, stop and shutdown, and replies of an older one are
// dropped.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/NetworkRenderer.h"
#include "Network/UPnPControl.h"
#include "Network/UPnPOwed.h"
#include "Network/UPnPRendererClock.h"
#include "Network/UPnPRendererReach.h"
#include "Network/UPnPTrackCheck.h"

class QTimer;

namespace quavel {

class Clock;

class UPnPRenderer : public NetworkRenderer, public std::enable_shared_from_this<UPnPRenderer> {
public:
    struct Options {
        std::shared_ptr<UPnPControl> control;  // empty: UPnPControl::network()
        UPnPOwed* owed = nullptr;              // nullptr: UPnPOwed::shared()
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
    // A hand-over: a start that is not to be heard before its position, or a
    // Pause the device is to be held to, from its start until the device is
    // heard again as its owner had it. It owns the device's silencing and the
    // position it waits for; every way out passes leaveHandOver().
    enum class Step {
        Loading,  // the track goes to the device
        Muting,   // its mute read, set and read back
        Playing,  // playing, silenced, until its sound is going
        Pausing,  // a Pause sent, until the device reports paused
        Seeking,  // sought while it plays (no Pause), until its clock gets to the position
        Hearing,  // at the position, silenced until its sound gets there
    };
    enum class Exit { Heard, GivenUp, Resumed, Stopped, NewStart, Followed, Lost, Refused };
    using Quiet = UPnPOwed::Quiet;
    struct HandOver {
        uint64_t id = 0;                     // replies for another hand-over are dropped
        Step step = Step::Loading;
        double since = 0;                    // when it began
        std::optional<double> target;        // the position it waits for, until the device is sought there
        bool sought = false;                 // the target is a user's seek: at or below it, however close
        bool inPlace = false;                // a user's Pause of a track heard: sought only if it played on silenced
        std::optional<Quiet> quiet;          // how the device is kept silent, once asked
        int pauseAsks = 0;                   // Pauses refused so far
        int pausesSent = 0;
        std::optional<double> pauseAsked;    // Pausing: when the last Pause went out, until it is answered
        std::optional<double> pauseTaken;    // Pausing: when the device answered the last Pause …
        std::optional<std::pair<double, std::optional<double>>> pausedSeen;  // … and since when it reports paused, its clock standing there
        double heardFrom = 0;                // Seeking: the position it is heard from …
        double heardOnce = 0;                // … once its clock reports this …
        double soughtAt = 0;                 // … after the Seek, sent then …
        bool below = false;                  // … and reported below it since
        bool pausedAlong = false;            // paused at some point: it resumes at or below the position
        std::optional<double> silencedAt;    // silenced after its Play (an early pause), last at this time
        std::optional<double> heardAt;       // Hearing: heard from then (infinity until its Play is answered)
    };

    // A hand-over plays, silenced, until the device's clock has run on this
    // far: one paused sooner has not got its sound going and is heard late
    // once resumed, by about what it had still to run (gmediarender, first
    // heard about 2 s after Play: paused 0.3 s into its sound it was heard
    // 1.3 s after the resume, 0.9 s in 0.5 s after, 1.5 s in at once). Its
    // clock first moves anywhere from 0.8 s to 1.5 s into the sound.
    static constexpr double kHandOverRun = 2;
    // A device that took a Pause and still plays this long after dropped it:
    // it is asked again (until the hand-over's limit). One that has not
    // answered the Pause by then is silenced meanwhile.
    static constexpr double kPauseAgain = 1;

    // A resume after a Pause that came before the device's sound got going.
    struct Resume {
        double at;        // when
        double clock;     // the device's clock then
        double position;  // the position it resumed from
    };

    // Everything the renderer knows of the current track as the device gets
    // it; a new one for every start, change of track and stop (begin()).
    struct TrackRun {
        explicit TrackRun(double cannotPlayAfter) : check(cannotPlayAfter) {}
        std::optional<std::string> token;    // its media token, once its URL is handed out
        double startedAt = -1e300;           // when it began
        std::optional<int> nextIndexSet;     // the queue index last announced after it
        std::optional<double> pendingSeek;   // a position to seek to once the device plays it …
        bool seekAsked = false;              // … asked for by a seek, so sought however close
        bool fromTheTop = false;             // started from the top by a Play of ours
        std::optional<double> playingSince;  // when the device first reported playing it …
        std::optional<double> lowestClock;   // … and the lowest position it reported since
        bool soundGoing = false;             // its clock has run on: a Pause no longer leaves it silent
        bool pausedEarly = false;            // paused before its sound got going, without a way to silence it
        std::optional<Resume> resumed;       // such a pause resumed
        bool deviceStopped = false;          // stopped at the position by a hand-over given up
        bool replayed = false;               // told to play once more, having fetched nothing
        std::optional<double> playedAt;      // when the device took the Play of its start
        std::optional<double> clockBefore;   // shown before the device's clock began again: the second it read then
        std::optional<std::pair<int, double>> namedNext;  // a next track named before its clock started (index, since)
        UPnPTrackCheck check;
    };

    UPnPRenderer(const NetworkDevice& device, Options options);

    double now() const;
    void begin(double from, const std::optional<std::string>& token);
    void start(int index, double at);
    void sendTrack(const Track& track, int index, uint64_t generation, const std::optional<std::string>& url);
    void playTrack(int index, uint64_t generation);
    void played(int index, double sent);
    bool settled() const;  // past the moment after a start's Play when a device may drop a Seek
    void trackRefused(uint64_t generation, const std::string& reason);
    // The hand-over (UPnPRendererHandOver.cpp).
    void beginHandOver(Step step);
    HandOver* handOver(uint64_t id);      // the hand-over `id`, while it lasts
    bool onItsWay() const;                // a hand-over before its Hearing step
    void leaveHandOver(Exit why);
    bool endsSoon() const;
    void handOverStep(const std::string& state, const std::optional<double>& seconds);
    void pauseForHandOver();
    void silenceWhilePausing();
    void pauseUnanswered();
    void finishHandOver(bool devicePaused, std::optional<double> reported = std::nullopt);
    void seekPlaying(double at);
    void heardAfter(double seconds);
    void heardWhenDue();
    void giveUpHandOver();
    bool pauseEarly(bool inPlace = false);
    void pauseInPlace();
    void resumeInPlace();
    void silence(std::function<void(bool silent)> done);
    void silenceByVolume(uint64_t id, std::function<void(bool silent)> done);
    void giveBack(const Quiet& quiet, UPnPControl::Order order = UPnPControl::Order::inTurn);
    void giveBackOwed();
    static std::optional<long> levelOf(const UPnPSoap::Reply& reply);

    void readVolume(const std::function<void(bool connected)>& done);
    void stop(bool last);
    void seekTo(double seconds, UPnPControl::Order order = UPnPControl::Order::inTurn,
                std::function<void(bool taken)> then = {});
    void queueEnded();
    void rendering(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done = {});
    void rendering(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Order order,
                   UPnPControl::Reply done = {});
    void deviceLost();
    void askGone();
    void pollSoon();
    void pollSoon(double after);
    void announceNext(int index);
    static std::optional<std::string> tokenOf(const std::string& url);
    std::optional<int> onwardTo(const std::optional<std::string>& token) const;
    bool followOnward(int onward, const std::string& token, const std::string& state,
                      const std::optional<double>& seconds, double answered);
    void applyPoll(const std::map<std::string, std::string>& transport,
                   const std::map<std::string, std::string>& position, double asked, double answered);
    UPnPRendererClock::View view() const;
    void remember(const std::string& url, int index);
    std::optional<std::string> handOut(const std::string& url);
    bool fetchedLittle() const;
    void trackFailed();
    double currentPosition() const;
    void send(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done = {},
              UPnPControl::Order order = UPnPControl::Order::inTurn);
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
    bool noPause_ = false;                   // the device refuses Pause
    std::optional<HandOver> handOver_;
    uint64_t handOvers_ = 0;                 // hand-overs begun
    // What the device is owed until it answers, kept beyond this renderer:
    // given back at the next start or the next poll it answers (not at a
    // Stop, which may be the quit's, to a device gone), and its mute never
    // taken for its owner's meanwhile.
    UPnPOwed& owed_;
    std::string volume_;                     // the device's volume level as last read or set by the user
    UPnPRendererReach reach_;                // whether the device still answers
    std::string state_ = "STOPPED";
    std::optional<std::string> loading_;
    ErrorSerial errors_{kUPnPErrorSerialBase};
    uint64_t generation_ = 0;
    uint64_t seeks_ = 0;                     // rises with each Seek: older position reports are stale
    uint64_t pauses_ = 0;                    // rises with each Pause and resume: older polls are stale
    double settleUntil_ = 0;                 // no track is handed to the device before this
    TrackRun track_;
    UPnPRendererClock shown_;                // the position shown for it
    std::optional<double> initialVolume_;
    // Set once the renderer is abandoned: its requests are no longer wanted.
    const std::shared_ptr<std::atomic<bool>> dropped_ = std::make_shared<std::atomic<bool>>(false);
    bool polling_ = false;                   // a poll waits for its replies
    std::unique_ptr<QTimer> poller_;
    std::unique_ptr<QTimer> soon_;           // the next poll out of turn
};

}  // namespace quavel
