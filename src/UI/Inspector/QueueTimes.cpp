/*
 * Builds suffix sums of the durations and reads the time left from them; a duration that is not
 * finite and positive counts as 0.
 */
#include "UI/Inspector/QueueTimes.h"

#include <algorithm>
#include <cmath>

namespace quavel {

void QueueTimes::setQueue(const std::vector<Track>& queue) {
    fromHere_.assign(queue.size() + 1, 0.0);
    for (size_t i = queue.size(); i-- > 0;) {
        const double d = std::isfinite(queue[i].duration) && queue[i].duration > 0 ? queue[i].duration : 0;
        fromHere_[i] = fromHere_[i + 1] + d;
    }
}

// With durations 100, 200 and 50 the sums are 350, 250, 50 and 0, so index 1 at position 30 leaves
// 220.
double QueueTimes::remaining(std::optional<int> index, double position) const {
    const int k = std::max(0, index.value_or(0));
    const double sum = size_t(k) < fromHere_.size() ? fromHere_[size_t(k)] : 0;
    const double left = sum - (std::isfinite(position) ? position : 0);
    return left > 0 ? left : 0;
}

}  // namespace quavel
