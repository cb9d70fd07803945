#pragma once
// The position a UPnP renderer shows for the track its device plays. The
// device reports its clock in whole seconds, to a poll once a second, and
// may lag its sound, or sound late after saying it plays; the position shown
// runs on between the reports, is held to them (take()), and is timed by the
// moment the device's second turns, looked for by closer polls (watch()).
// How a start, a seek, a resume or a change of track makes it run is set by
// the renderer (UPnPRenderer.h says how). Main thread; time from a Clock.

#include <optional>
#include <utility>

namespace quavel {

class Clock;

// What is known of the current track's clock; a new one for every start,
// change of track and stop (UPnPRendererClock::begin()).
struct UPnPRendererTrackClock {
    // A report of the device's clock: asked at `asked`, reading `second`.
    struct Tick {
        double asked;
        double second;
    };
    double position = 0;                 // last known position …
    double positionAt = 0;               // … and when it was
    bool clockKnown = false;             // reports of the position are of this track (sought, or moved on)
    bool held = false;                   // shown ahead of the device: the position waits for it
    bool anchored = true;                // the position shown runs from a moment the device sounded (not a Seek)
    std::optional<double> tookPlay;      // when the device got the Play of its start, midway between its sending and its answer …
    bool soundAtPlay = false;            // … its sound taken as begun then: no report since said it was not playing yet
    std::optional<double> soughtZero;    // sought while playing: when its sound was at 0, by the answer to the Seek
    bool late = false;                   // its clock still at 0 long after its Play: it sounds late, or not yet
    bool cold = false;                   // started from the top while the device played nothing
    bool beyondMost = false;             // its first turn timed behind by more than a clock lags: a late report, or a late sound
    std::optional<double> offTurn;       // how far the last turn put its clock from where its lag does, when too far
    std::optional<double> reportedAt;    // the device's last reported position …
    double reportedWhen = -1e300;        // … and when a poll last read it
    // Reports in whole seconds after a start from the top: the position
    // shown is timed by the moment the device's second turns (set when it
    // is, or when there is no turn to wait for) …
    bool timed = true;
    bool fromAnother = false;            // … started while the device played another track
    std::optional<Tick> lastTick;        // the last report of its clock while playing
    std::optional<std::pair<double, double>> lastTurn;  // the last turn of its second seen (when, to which)
    double watchSince = 0;               // looked for closely since, while none is seen
    bool carried = false;                // the position shown carried on from the track before, its lag not known yet
};

class UPnPRendererClock : public UPnPRendererTrackClock {
public:
    // A device's clock may lag its sound by up to this much (a device that
    // reads its clock about every half second lags by a share of that, drawn
    // anew at each start and seek, the same through the changes of track after).
    static constexpr double kLagMost = 0.5;
    // A first turn of a clock later than the most it lags behind a Play by
    // up to this much more is still taken as of a sound begun at the Play
    // (the report of it came late on a busy machine) until its next turn;
    // later, or late again at its next turn, the sound began late.
    static constexpr double kLateReport = 0.3;
    // The polls that look for a turn of the device's second are this far apart.
    static constexpr double kTurnPoll = 0.05;

    // How the renderer shows the position now: at a place it waits for
    // (`fixed`: where a hand-over lands, a seek not sent yet), or from this
    // clock, running while the device plays for a listener (`runs`).
    struct View {
        std::optional<double> fixed;
        bool paused = false;
        bool runs = false;
    };

    explicit UPnPRendererClock(const Clock& clock);

    // The current track begins at `from`: all that was known of the one
    // before is dropped, but for its clock's lag.
    void begin(double from);
    // Sought to `seconds`: shown there, and timed again by the next turn of
    // its clock, whose lag is drawn anew.
    void sought(double seconds);
    // The position shown, running on from the last report while `runs`.
    double at(bool runs) const;
    double shownBy(const View& view) const;

    // A reported position of the current track, in whole seconds or not, of
    // a device that plays or not.
    void take(double seconds, bool wholeSecond, bool playing, const View& view);
    // A report of the current track's clock, asked at `asked`, its answer
    // given by `answered`; `ownWay`: a pause, a hand-over or a stop at the
    // position sets the clock its own way. The next poll it wants, from now.
    std::optional<double> watch(double seconds, bool wholeSecond, bool playing, bool ownWay, double asked,
                                double answered, const View& view);
    // The device's clock turned to `seconds` after `asked` and by `answered`.
    void timeAt(double seconds, double asked, double answered, const View& view);
    // The device reported `seconds`, now: after take() and watch().
    void reported(double seconds);

    // How far the device's clock lags its sound in this run (since its last
    // start, seek or change of track), when known, and how closely the turn
    // that taught it was seen (timeAt()).
    struct Lag {
        double lag;
        double span;
    };
    std::optional<Lag> clockLag;

private:
    double now() const;

    const Clock& clock_;
};

}  // namespace quavel
