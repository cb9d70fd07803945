/*
 * Folds a series of polls into a verdict on the current track. judge updates the lowest position
 * and the time played first, then decides from them; seek clears that state, so evidence from
 * before a jump cannot count after it.
 */
#include "Network/UPnPTrackCheck.h"

#include <algorithm>

namespace quavel {

void UPnPTrackCheck::seek() {
    lowest_.reset();
    leftStart_ = false;
    played_ = 0;
    playingAt_.reset();
}

UPnPTrackCheck::Verdict UPnPTrackCheck::judge(const Report& r) {
    const bool watched = r.ofTrack && !r.paused && !r.loading;
    if (r.ofTrack && r.position) {
        lowest_ = std::min(lowest_.value_or(*r.position), *r.position);
        if (*r.position >= *lowest_ + kLeftStart) leftStart_ = true;
    }
    // Time played: between two reports of playing in a row, neither paused.
    if (watched && r.state == "PLAYING") {
        // The first PLAYING of a run only sets the mark. Reports at 10 and 12, a pause, then 20
        // and 21 add 2 + 1 = 3 seconds.
        if (playingAt_) played_ += std::max(0.0, r.now - *playingAt_);
        playingAt_ = r.now;
    } else {
        playingAt_.reset();
    }

    const bool ended = r.state == "STOPPED" && (r.wasPlaying || r.sinceStart > kEndWithoutPlay) && !r.paused &&
                       !r.loading && r.sinceStart > kEndAfterStart;
    if (watched && !leftStart_) {
        const bool stuck = r.state == "PLAYING" && r.position && played_ >= cannotPlayAfter;
        const bool gaveUp = r.deviceError && (r.state == "STOPPED" || r.state == "NO_MEDIA_PRESENT") &&
                            r.sinceStart > kEndAfterStart;
        // Tested before Ended, so a stop with little fetched is a failure.
        if ((stuck && (r.deviceError || r.fetchedLittle)) || gaveUp || (ended && r.fetchedLittle))
            return Verdict::Failed;
    }
    return ended ? Verdict::Ended : Verdict::Plays;
}

}  // namespace quavel
