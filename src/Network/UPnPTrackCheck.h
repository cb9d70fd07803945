#pragma once
// Whether a UPnP device really plays the track it was given, judged from its
// reports, one poll at a time.
//
// A device that never got the file (refused, gone, unreadable) does not
// always say so: it may go on reporting PLAYING with its clock at the start
// of the track, or still showing where the track before was (gmediarender
// names the new track with the old clock frozen). So the track failed when:
// - the device has reported playing it for a while, counting only time
//   played since the track or the last seek began (pauses do not count), no
//   position it reported for this track has moved on from the lowest it
//   reported, and the media server has sent almost nothing of the file since
//   its URL was handed over (or the device reports an error of its own);
// - the device reports ERROR_OCCURRED and stopped without having played it;
// - it stopped before ever playing it, with almost nothing fetched.
// Either sign alone is not enough: some devices report 0:00:00 all along,
// and a device may play a file it fetched long ago.
//
// Pure: the caller gives the time and what the device and the media server
// said. Any thread.

#include <optional>
#include <string>

namespace quavel {

struct UPnPTrackCheck {
    // One poll's news of the current track.
    struct Report {
        double now = 0;
        std::string state;                // CurrentTransportState
        bool deviceError = false;         // CurrentTransportStatus is ERROR_OCCURRED
        bool ofTrack = true;              // the report names this track's URL, or no URL at all
        std::optional<double> position;   // the reported RelTime, when readable
        bool wasPlaying = false;          // the poll before said PLAYING
        bool paused = false;              // paused by the player
        bool loading = false;             // the track is still being handed over
        double sinceStart = 0;            // seconds since the track began
        bool fetchedLittle = false;       // the media server sent almost nothing of it since
    };
    enum class Verdict { Plays, Ended, Failed };

    static constexpr double kLeftStart = 1;         // a position this far past the lowest has left the start
    static constexpr double kEndAfterStart = 3;     // a STOPPED this soon after a start is the start itself
    static constexpr double kEndWithoutPlay = 5;    // a device never seen playing counts as ended after this

    explicit UPnPTrackCheck(double cannotPlayAfter = 10) : cannotPlayAfter(cannotPlayAfter) {}

    // The position begins again: a seek. Time played and positions seen so far no longer count.
    void seek();
    // Folds in one poll's report and says what became of the track.
    Verdict judge(const Report& report);
    // A reported position of this track has moved on: the device plays it.
    bool leftStart() const { return leftStart_; }
    // Seconds reported playing since the track or the last seek began, pauses left out.
    double played() const { return played_; }

private:
    double cannotPlayAfter;
    std::optional<double> lowest_;       // lowest position reported for this track since it or the last seek began
    bool leftStart_ = false;
    double played_ = 0;                  // seconds reported playing since then, pauses left out
    std::optional<double> playingAt_;    // the last report of playing, while the run of them goes on
};

}  // namespace quavel
