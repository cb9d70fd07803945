#pragma once
// The queue state exchanged between the player and the queue store.

#include <optional>
#include <vector>

#include "Records/Track.h"

namespace quavel {

struct QueueSnapshot {
    std::vector<Track> tracks;                    // in play order
    std::optional<int> index;                     // current entry; none when nothing is current
    double position = 0;                          // seconds within the current entry
    bool shuffle = false;
    std::optional<std::vector<Track>> unshuffled; // the order before shuffling, only while shuffled

    bool operator==(const QueueSnapshot&) const = default;
};

// Whoever owns the queue: the player. Main thread.
class QueueSnapshotSource {
public:
    virtual ~QueueSnapshotSource() = default;
    virtual QueueSnapshot queueSnapshot() const = 0;
    // The current entry and position alone (what queueSnapshot() would give),
    // without copying the queue: the position is saved every few seconds.
    virtual std::pair<std::optional<int>, double> queuePoint() const = 0;
};

}  // namespace quavel
