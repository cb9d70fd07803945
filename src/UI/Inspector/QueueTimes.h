#pragma once
// The play time left in the queue, kept rather than recounted: the sums of
// the durations from each entry to the end are made once per change of the
// queue, so each status asks for one subtraction. Pure; any thread.

#include <optional>
#include <vector>

#include "Records/Track.h"

namespace quavel {

class QueueTimes {
public:
    void setQueue(const std::vector<Track>& queue);
    // From the loaded entry (the first when none is loaded) to the end, less
    // the position in it; never negative.
    double remaining(std::optional<int> index, double position) const;

private:
    std::vector<double> fromHere_{0};  // fromHere_[k]: entries k … end; one extra 0
};

}  // namespace quavel
