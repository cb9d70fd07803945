#pragma once
// Whether a UPnP renderer's device still answers. One that answers no poll
// for as long as a request to it may take is gone; one said gone is asked
// again as soon as an ask of it runs out (a request to a device that is
// stopped waits for it, and is answered as soon as it goes on), and no
// sooner than a moment after it was last asked (one that refuses
// connections answers at once). Main thread; time from a Clock.

#include <optional>

namespace quavel {

class Clock;

class UPnPRendererReach {
public:
    explicit UPnPRendererReach(const Clock& clock);

    // A start: the device counts as having just answered.
    void reset();
    // It answered a poll or an ask: not gone.
    void answered();
    // A poll it did not answer: whether it has answered none for as long as
    // a request may take.
    bool silentTooLong() const;
    // Said gone: asked again from now on whether it answers.
    void sayGone();
    bool gone() const { return askAt_.has_value(); }
    // Said gone, and due to be asked.
    bool dueToAsk() const;
    // An ask sent at `asked` went unanswered: the seconds until the next,
    // from now (0: at once).
    double askAgain(double asked);

private:
    double now() const;

    const Clock& clock_;
    double answeredAt_;               // when it last answered
    std::optional<double> askAt_;     // said gone: asked again from this time on
};

}  // namespace quavel
