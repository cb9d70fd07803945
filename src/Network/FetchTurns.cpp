/*
 * Wraps LocationQuota in a clock and two counters. A successful start() raises the counts and
 * ended() lowers them, so an attempt must be ended exactly once or its slot stays taken.
 * listeningEnded() sets the deadline, which first lets retries in and later stops new starts.
 */
#include "Network/FetchTurns.h"

#include <algorithm>
#include <utility>

#include "Network/UPnPDescription.h"

namespace quavel {

FetchTurns::FetchTurns(std::set<std::string> known, uint64_t seed) : quota_(std::move(known), seed) {}

// Repeats the tests of start() without taking a turn, so the two must change together.
bool FetchTurns::ready(double now) const {
    if ((deadline_ && now >= *deadline_) || underWay_ >= kParallel) return false;
    return quota_.startable() || (retriesMayStart() && quota_.retrying());
}

std::optional<FetchTurns::Attempt> FetchTurns::start(double now) {
    if ((deadline_ && now >= *deadline_) || underWay_ >= kParallel) return std::nullopt;
    std::optional<LocationQuota::Turn> turn = quota_.next(now, retriesMayStart());
    if (!turn) return std::nullopt;
    ++underWay_;
    if (turn->retry) ++retriesUnderWay_;
    const bool full = turn->known || turn->retry;
    // A first try started 14.8 s into the budget gets the 0.2 s left, not 0.5.
    const double left = deadline_ ? *deadline_ - now : kBudget;
    return Attempt{std::move(*turn), std::min(full ? UPnPDescription::kTimeout : kFirstTry, left)};
}

void FetchTurns::ended(const Attempt& attempt, double now, Outcome outcome) {
    --underWay_;
    if (attempt.turn.retry) --retriesUnderWay_;
    if (outcome == Outcome::TimedOut)
        quota_.retry(attempt.turn, now);
    else
        quota_.ended(attempt.turn, now);
    if (outcome == Outcome::Described && responders_.size() < kResponders) responders_.insert(attempt.turn.url);
}

void FetchTurns::listeningEnded(double now) {
    // A repeated call cannot extend the budget.
    if (!deadline_) deadline_ = now + kBudget;
}

bool FetchTurns::over(double now) const {
    if (!deadline_ || underWay_ > 0) return false;
    return now >= *deadline_ || (!quota_.waiting() && !quota_.retrying());
}

}  // namespace quavel
