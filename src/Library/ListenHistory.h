#pragma once
// A copy of the listening log that other threads may read while the log grows:
// immutable blocks of events shared between copies. Following the log copies
// only the events added since the last follow (and, to keep the blocks few,
// at most one small block besides), so a recorded play costs the main thread
// next to nothing. Copies are cheap and read from any thread; follow() runs
// where the log lives (the main thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Records/ListenEvent.h"

namespace quavel {

class ListenHistory {
public:
    static constexpr size_t kBlock = 4096;

    // Brings the copy up to `events`, copying at most about `limit` events
    // (whole blocks), and says whether it is complete. When `events` no longer
    // extends what was copied (fewer events, another event where the last
    // copied one was, or `restart`) the copy starts over.
    bool follow(const std::vector<ListenEvent>& events, bool restart = false, size_t limit = SIZE_MAX);

    size_t size() const { return size_; }
    template <class F>
    void forEach(F&& f) const {
        for (const auto& block : blocks_)
            for (const ListenEvent& e : *block) f(e);
    }
    // Visits the events from the last one backwards while f returns true.
    template <class F>
    void forEachBackwards(F&& f) const {
        for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
            for (auto e = (*b)->rbegin(); e != (*b)->rend(); ++e)
                if (!f(*e)) return;
    }
    size_t blockCount() const { return blocks_.size(); }

private:
    std::vector<std::shared_ptr<const std::vector<ListenEvent>>> blocks_;
    size_t size_ = 0;
};

}  // namespace quavel
