#pragma once
// A drag of a time slider: the position shown while it lasts, and the seek it
// asks for when it ends. A drag that outlived its queue entry asks for none,
// since it would move the next track. Main thread.

#include <optional>

namespace quavel {

class SeekDrag {
public:
    // The knob is at `seconds`; `entry` is the queue index playing now.
    void move(double seconds, std::optional<int> entry) {
        if (!position_) entry_ = entry;
        position_ = seconds;
    }
    // Ends the drag: the position to seek to, if any.
    std::optional<double> end(std::optional<int> entry) {
        const std::optional<double> target = entry == entry_ ? position_ : std::nullopt;
        position_.reset();
        entry_.reset();
        return target;
    }
    const std::optional<double>& position() const { return position_; }

private:
    std::optional<double> position_;
    std::optional<int> entry_;  // the entry the drag began on
};

}  // namespace quavel
