#include "Network/UPnPRendererClock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Clock.h"

namespace quavel {
namespace {

constexpr double kReportLag = 0.3;       // seconds a reported position may be old by when it arrives
// A device's clock may lag what it plays by this much (gmediarender's, after
// a seek, repeats the target for a while): the position shown from the
// moment it was told to play is believed over such a report.
constexpr double kReportBehind = 1;
constexpr double kHoldAtMost = 3;        // a device further behind than this went back: it is followed
// A turn of a device's second seen between two reports, the first asked and
// the second answered this close together, times the position shown (from
// the middle of the two) …
constexpr double kTurnClose = 0.35;
// … watched for closely for this long at most after the track began, was
// sought, or its clock was seen moving again …
constexpr double kTurnWatch = 10;
// … by polls this far apart (UPnPRendererClock::kTurnPoll);
constexpr double kTurnLead = 0.12;       // once seen, each next turn is watched from this long before it is due …
constexpr double kTurnLate = 0.7;        // … until this long after (later: its clock stood still, and is looked for again)
constexpr double kTurnEvery = 5;         // … each one at first, then each fifth
constexpr double kClockSlack = 0.05;     // a turn this far from where the position shown puts it still agrees …
constexpr double kLagDrift = 0.15;       // … and, with its clock's lag known, this far from that lag

}  // namespace

UPnPRendererClock::UPnPRendererClock(const Clock& clock) : clock_(clock) { begin(0); }

double UPnPRendererClock::now() const { return clock_.monotonic(); }

void UPnPRendererClock::begin(double from) {
    static_cast<UPnPRendererTrackClock&>(*this) = UPnPRendererTrackClock{};
    position = from;
    positionAt = now();
    watchSince = now();
}

void UPnPRendererClock::sought(double seconds) {
    position = seconds;
    positionAt = now();
    reportedAt = seconds;
    clockKnown = true;
    held = false;
    anchored = false;  // not run ahead of its reports until a turn of its clock times it …
    // … for its clock lags its sound anew.
    timed = false;
    soundAtPlay = false;
    soughtZero.reset();
    lastTick.reset();
    lastTurn.reset();
    watchSince = now();
    clockLag.reset();
}

double UPnPRendererClock::at(bool runs) const {
    if (!runs || held) return position;
    const double running = position + std::max(0.0, now() - positionAt);
    // Reported playing at the top and not yet timed by a turn of its second
    // (a device may say so seconds before it sounds): no further than that
    // second's end, as late as its clock may lag; once it is known to sound
    // late, no further than the second it reports; at a start from stopped,
    // where it reports.
    if (!timed && reportedAt == 0.0) return cold ? position : std::min(running, late ? 1.0 : 1.0 + kLagMost);
    return running;
}

double UPnPRendererClock::shownBy(const View& view) const { return view.fixed ? *view.fixed : at(view.runs); }

void UPnPRendererClock::reported(double seconds) {
    reportedAt = seconds;
    reportedWhen = now();
}

// A reported position of the current track. The position shown runs on from
// the last report between polls; a report that agrees with it (one in whole
// seconds agrees with anything within that second, and a playing device's
// with anything up to a second past that) leaves it be, so it does not jump
// back. One that lags it further while it plays holds it until the device
// catches up (one far behind went back, and is followed), and one ahead of
// it moves it on.
void UPnPRendererClock::take(double seconds, bool wholeSecond, bool playing, const View& view) {
    // Carried on from the track before, its start still to come: a report
    // of its first second agrees.
    if (positionAt > now() && seconds < 1) return;
    const double shown = shownBy(view);
    const double upTo = seconds + (wholeSecond ? 1.0 : 0.0) + (playing ? kReportLag : 0.0);
    positionAt = now();
    held = false;
    if (!timed && playing && wholeSecond) {
        // A device that went on saying it plays since its Play sounds from
        // then (gmediarender, within 0.04 s of its answer): the position
        // shown runs from there, however late the reports come on a busy
        // machine.
        const double sounding = soundAtPlay && !view.paused ? std::max(shown, now() - *tookPlay) : shown;
        // Started while it played another track, a device may report that
        // one's clock a while (gmediarender, for about 0.4 s): the position
        // shown waits for a report within a second of it.
        if (fromAnother && seconds > shown + 1) {
            position = sounding;
            return;
        }
        fromAnother = false;
        // Not yet timed by a turn of its second, a device playing from the
        // top is taken as within the second it reports, or as late as its
        // clock may lag: the position shown runs from its Play, or else from
        // its first report of playing there.
        for (const double from : {sounding, shown}) {
            if (from >= seconds && from <= seconds + 1 + kLagMost + kLateReport) {
                position = from;
                return;
            }
        }
    }
    // Only a clock started as the device sounded (a resume) may run ahead of its reports.
    const double trusted = upTo + (playing && anchored ? kReportBehind : 0.0);
    if (clockKnown && shown >= seconds && shown <= trusted) {
        position = shown;
    } else if (clockKnown && playing && view.runs && shown > trusted && shown < trusted + kHoldAtMost) {
        position = shown;
        held = true;
    } else {
        position = seconds;
    }
}

// A report of the current track's clock. A turn of the device's second seen
// between it and the last, close enough, times the position shown
// (timeAt()). Until one is seen the device is polled a few times a second;
// then each next turn (past the first seconds, one in a few) is watched from
// a little before the device's clock is due to turn, so that wherever the
// track is, the clock shown follows the device's, either way.
std::optional<double> UPnPRendererClock::watch(double seconds, bool wholeSecond, bool playing, bool ownWay, double asked,
                                               double answered, const View& view) {
    // A report with a fraction tells the time itself; a pause, a hand-over
    // or a stop at the position by one set the clock their own way.
    if (!wholeSecond || ownWay) {
        timed = true;
        lastTick.reset();
        lastTurn.reset();
        return std::nullopt;
    }
    const auto last = std::exchange(lastTick, std::nullopt);
    if (playing && !fromAnother) {
        lastTick = Tick{asked, seconds};
        if (last && seconds == last->second + 1) {
            if (answered - last->asked <= kTurnClose) {
                timeAt(seconds, last->asked, answered, view);
                lastTurn = {(last->asked + answered) / 2, seconds};
            } else if (!lastTurn) {
                watchSince = now();  // its clock runs: its next turn is looked for
            }
        }
    }
    if (!lastTurn) {
        if (now() - watchSince <= kTurnWatch) return kTurnPoll;
        timed = true;  // no close turn seen: its reports alone place it
        return std::nullopt;
    }
    if (!playing) return std::nullopt;
    // Its clock turns once a second from the last turn seen; one that did
    // not turn when due, or turned before it, stood still or jumped, and is
    // looked for again.
    const double due = lastTurn->first + (seconds + 1 - lastTurn->second);
    if (due > answered + 1 + kClockSlack || answered > due + kTurnLate) {
        lastTurn.reset();
        watchSince = now();
        return kTurnPoll;
    }
    // Past its first seconds, one turn in a few is enough (the next, after one elsewhere).
    double next = seconds + 1;
    if (now() - watchSince > kTurnWatch && !offTurn) next = std::ceil(next / kTurnEvery) * kTurnEvery;
    return std::max(kTurnPoll, due + (next - seconds - 1) - kTurnLead - now());
}

// The device's clock turned to `seconds` after `asked` and by `answered`: it read 0
// between those times less `seconds`, behind its sound by up to the most a
// clock lags. Where the sound is known to have begun (at the answer to a
// Play of a start while the device plays; at the answer to a Seek; or
// carried on without a gap from the track before), the first turn teaches
// how far this clock lags it, as long as that is within the most (or a
// little more, for a report that came late, unless the next turn is as
// late); a clock ahead of it is believed; a clock later than that says the
// sound began later, and the position shown is timed by the turn and half
// the most (for a start from stopped, half of what the most and its Play
// leave). Each turn after is
// the truth the position shown is held to: one that puts it elsewhere,
// either way, moves it there (by the lag learnt, when one is).
void UPnPRendererClock::timeAt(double seconds, double asked, double answered, const View& view) {
    const double span = answered - asked;
    const double mid = (asked + answered) / 2 - seconds;
    const double shownZero = std::max(now(), positionAt) - shownBy(view);
    const double slack = kClockSlack + span / 2;
    std::optional<double> known;
    if (!timed && soundAtPlay && tookPlay) known = *tookPlay;
    if (!timed && soughtZero) known = *soughtZero;
    if (std::exchange(carried, false)) known = shownZero;
    double zero = shownZero;
    if (known) {
        const double lag = mid - *known;
        if (lag >= -slack && lag <= kLagMost + kLateReport) {
            zero = *known;
            clockLag = Lag{std::clamp(lag, 0.0, kLagMost), span};
            beyondMost = lag > kLagMost + slack;
        } else if (lag < 0) {
            // A clock ahead of where the sound is said to have begun: the
            // sound is where the clock says, at the least.
            zero = mid;
            clockLag = Lag{0, span};
        } else {
            zero = mid - kLagMost / 2;
        }
    } else if (!timed && clockLag) {
        zero = mid - clockLag->lag;
    } else if (!timed) {
        // Its clock lags its sound by up to the most; a start from stopped
        // sounds no sooner than the device took its Play: the middle of what
        // both allow.
        const double earliest = cold && tookPlay ? std::clamp(*tookPlay, mid - kLagMost, mid)
                                                     : mid - kLagMost;
        zero = (earliest + mid) / 2;
    } else if (clockLag) {
        // A clock behind by more than the most once more: its sound began
        // that much later than taken. Otherwise either turn may have been
        // seen late within its span, and one turn elsewhere may be a slip of
        // the device's (a clock read early near a track's end): the next
        // turn off the same way moves it. Twice earlier than its lag, yet
        // not ahead of the sound shown, its clock lags less than was learnt
        // (gmediarender's first second after a change of track may last
        // longer than the next ones): the position shown stays.
        const double off = mid - shownZero - clockLag->lag;
        const std::optional<double> offBefore = std::exchange(offTurn, std::nullopt);
        if (std::exchange(beyondMost, false) && mid - shownZero > kLagMost + slack) {
            zero = mid - kLagMost;
        } else if (std::abs(off) > kLagDrift + slack + clockLag->span / 2) {
            if (!offBefore || (*offBefore > 0) != (off > 0)) offTurn = off;
            else if (off < 0 && mid - shownZero >= -slack) clockLag = Lag{std::max(0.0, mid - shownZero), span};
            else zero = mid - clockLag->lag;
        }
    } else if (mid - shownZero < -slack || mid - shownZero > kLagMost + slack) {
        zero = mid - kLagMost / 2;
    }
    positionAt = std::max(now(), zero);  // a start still to come stays ahead
    position = positionAt - zero;
    held = false;
    clockKnown = true;
    anchored = true;
    timed = true;
}

}  // namespace quavel
