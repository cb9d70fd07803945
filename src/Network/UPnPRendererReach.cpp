#include "Network/UPnPRendererReach.h"

#include <algorithm>

#include "Platform/CallLimits.h"
#include "Platform/Clock.h"

namespace quavel {
namespace {

// A device that answers no poll this long is gone: as long as one request to it may take.
constexpr double kNoAnswer = limits::kRendererNoAnswerSeconds;
// A device said gone is asked no sooner than this after it was last asked.
constexpr double kAskAgain = 0.25;

}  // namespace

UPnPRendererReach::UPnPRendererReach(const Clock& clock) : clock_(clock), answeredAt_(clock.monotonic()) {}

double UPnPRendererReach::now() const { return clock_.monotonic(); }

void UPnPRendererReach::reset() {
    answeredAt_ = now();
    askAt_.reset();
}

void UPnPRendererReach::answered() { reset(); }

bool UPnPRendererReach::silentTooLong() const { return now() - answeredAt_ >= kNoAnswer; }

void UPnPRendererReach::sayGone() { askAt_ = now(); }

bool UPnPRendererReach::dueToAsk() const { return askAt_ && now() >= *askAt_; }

double UPnPRendererReach::askAgain(double asked) {
    askAt_ = std::max(now(), asked + kAskAgain);
    return *askAt_ - now();
}

}  // namespace quavel
