#include "Library/ListenHistory.h"

#include <algorithm>

namespace quavel {

bool ListenHistory::follow(const std::vector<ListenEvent>& events, bool restart, size_t limit) {
    // A log replaced by one that happens to be longer shows in its event at
    // the last copied place.
    if (!restart && size_ > 0 && events.size() >= size_ && !(events[size_ - 1] == blocks_.back()->back()))
        restart = true;
    if (restart || events.size() < size_) {
        blocks_.clear();
        size_ = 0;
    }
    size_t from = size_;
    if (from == events.size()) return true;
    const size_t until = events.size() - from > limit ? from + limit : events.size();
    // A small last block is copied again with the new events, so that each
    // block but the last holds at least kBlock events.
    std::vector<ListenEvent> tail;
    if (!blocks_.empty() && blocks_.back()->size() < kBlock) {
        tail = *blocks_.back();
        blocks_.pop_back();
    }
    while (from < until) {
        const size_t room = kBlock > tail.size() ? kBlock - tail.size() : 0;
        const size_t n = std::min(until - from, std::max<size_t>(room, 1));
        tail.insert(tail.end(), events.begin() + std::ptrdiff_t(from), events.begin() + std::ptrdiff_t(from + n));
        from += n;
        if (tail.size() >= kBlock || from == until) {
            blocks_.push_back(std::make_shared<const std::vector<ListenEvent>>(std::move(tail)));
            tail = {};
        }
    }
    size_ = until;
    return size_ == events.size();
}

}  // namespace quavel
