// Whether a device plays the track it was given, from a run of its reports:
// one table of runs, with pauses and seeks.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Network/UPnPTrackCheck.h"

namespace quavel {
namespace {

using Verdict = UPnPTrackCheck::Verdict;
// NaN is unequal even to itself, so the loop below has to test for it with isnan, not with ==.
constexpr double kNone = NAN;

// Reports once a second from `from` to `to` (both included), the track
// having begun at 0; a position below 0 rises by 1 a second from `-position - 1`.
struct Span {
    double from, to;
    const char* state = "PLAYING";
    double position = 0;      // kNone: no position reported
    bool paused = false;
    bool seekFirst = false;   // a seek just before the span
    // True unless a row says otherwise, so rows about a file that was fetched must set it to false
    // by position, after the two flags before it.
    bool fetchedLittle = true;
    bool error = false;
    bool ofTrack = true;
};

struct Case {
    const char* name;
    std::vector<Span> spans;
    Verdict verdict;
    // The time of the report that brought the verdict, on the same clock as the spans.
    double at;  // when it is given (ignored for Plays)
};

TEST(UPnPTrackCheckTest, WhenATrackFailsEndsOrPlays) {
    // Only time between playing reports counts. Stuck from 1, ten seconds are reached at 11; a run
    // ending at 10 has nine. Across the hour's pause, 1 to 5 gives 4 and 3607 to 3613 gives 6, so
    // the verdict falls at 3613, and ending at 3611 leaves 8. A seek drops what was counted: stuck
    // from 9, the verdict comes at 19.
    const std::vector<Case> cases{
        {"at the start for 10 s played, nothing fetched", {{1, 12}}, Verdict::Failed, 11},
        {"at the start for 9 s played", {{1, 10}}, Verdict::Plays, 0},
        {"the clock of the track before, frozen", {{1, 12, "PLAYING", 19}}, Verdict::Failed, 11},
        {"the clock of the track before, then its own running",
         {{1, 2, "PLAYING", 19}, {3, 3, "PLAYING", 0}, {4, 20, "PLAYING", -1}}, Verdict::Plays, 0},
        {"moving on, nothing fetched (a file fetched long ago)", {{1, 20, "PLAYING", -1}}, Verdict::Plays, 0},
        {"no position reported", {{1, 20, "PLAYING", kNone}}, Verdict::Plays, 0},
        {"at the start, the file fetched", {{1, 20, "PLAYING", 0, false, false, false}}, Verdict::Plays, 0},
        {"at the start with an error of its own, the file fetched",
         {{1, 12, "PLAYING", 0, false, false, false, true}}, Verdict::Failed, 11},
        {"another file's clock", {{1, 20, "PLAYING", 0, false, false, true, false, false}}, Verdict::Plays, 0},
        {"paused 0.5 s in for 30 s, then plays",
         {{1, 1}, {2, 31, "PAUSED_PLAYBACK", 0, true}, {32, 40}, {41, 50, "PLAYING", -2}}, Verdict::Plays, 0},
        {"paused for an hour, at the start for 8 s played in all",
         {{1, 5}, {6, 3606, "PAUSED_PLAYBACK", 0, true}, {3607, 3611}}, Verdict::Plays, 0},
        {"paused for an hour, at the start for 10 s played in all",
         {{1, 5}, {6, 3606, "PAUSED_PLAYBACK", 0, true}, {3607, 3614}}, Verdict::Failed, 3613},
        {"paused by the player while the device still says playing",
         {{1, 5}, {6, 60, "PLAYING", 0, true}, {61, 64}}, Verdict::Plays, 0},
        {"a seek starts the count again", {{1, 8}, {9, 16, "PLAYING", 60, false, true}}, Verdict::Plays, 0},
        {"stuck after a seek", {{1, 8}, {9, 20, "PLAYING", 60, false, true}}, Verdict::Failed, 19},
        {"stuck at a seek's target after playing on", {{1, 30, "PLAYING", -1}, {31, 42, "PLAYING", 60, false, true}},
         Verdict::Failed, 41},
        {"an error of its own, stopped", {{1, 2}, {3, 5, "STOPPED", 0, false, false, false, true}}, Verdict::Failed, 4},
        {"stopped without playing, nothing fetched", {{1, 7, "STOPPED"}}, Verdict::Failed, 6},
        {"stopped without playing, the file fetched", {{1, 7, "STOPPED", 0, false, false, false}}, Verdict::Ended, 6},
        {"stopped after playing", {{1, 200, "PLAYING", -1}, {201, 201, "STOPPED", 0, false, false, false}},
         Verdict::Ended, 201},
        {"stopped right after the start", {{1, 1}, {2, 3, "STOPPED", 0, false, false, false}}, Verdict::Plays, 0},
        {"stopped while paused", {{1, 20, "STOPPED", 0, true}}, Verdict::Plays, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh check for each case, kept through all its spans, since what it has counted must
        // carry over from one span to the next.
        UPnPTrackCheck check(10);
        Verdict verdict = Verdict::Plays;
        double at = 0;
        // Not "PLAYING", so the first report of a case never claims that the device was playing
        // before it.
        std::string state = "TRANSITIONING";
        for (const Span& s : c.spans) {
            if (s.seekFirst) check.seek();
            // The loop ends at the first verdict other than Plays, and later spans then send no
            // reports, so `at` keeps the time of that verdict.
            for (double t = s.from; t <= s.to && verdict == Verdict::Plays; ++t) {
                UPnPTrackCheck::Report r;
                r.now = t;
                r.state = s.state;
                r.deviceError = s.error;
                r.ofTrack = s.ofTrack;
                // Without a position the field stays unset, which differs from reporting 0. A
                // position of -1 in a span from 4 gives 0 at 4 and 1 at 5; -2 would start at 1.
                if (!std::isnan(s.position))
                    r.position = s.position >= 0 ? s.position : (-s.position - 1) + (t - s.from);
                // This needs the state of the report before, so `state` may be updated only after
                // judge has run, and it carries over between spans.
                r.wasPlaying = state == "PLAYING";
                r.paused = s.paused;
                // The track began at 0, so this equals the time itself and, unlike the playing
                // time, includes pauses.
                r.sinceStart = t;
                r.fetchedLittle = s.fetchedLittle;
                verdict = check.judge(r);
                at = t;
                state = s.state;
            }
        }
        // Compared as int so that a mismatch prints readable numbers.
        EXPECT_EQ(int(verdict), int(c.verdict));
        // For Plays, `at` is merely the time of the last report.
        if (c.verdict != Verdict::Plays) {
            EXPECT_EQ(at, c.at);
        }
    }
}

}  // namespace
}  // namespace quavel
