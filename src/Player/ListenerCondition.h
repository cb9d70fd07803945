#pragma once
// What the listener is told of playback besides what plays: an output waited
// for, or an error; and what ends it. The player holds it whatever view is
// open, and every view and the API show it as it stands:
// - a wait lasts for as long as the output is waited for: it goes when the
//   sound goes on, or a command (a Pause, a Stop) ends the wait;
// - an error lasts until its cause is mended (its source clears it: the
//   output that failed plays again), a play asked after it is heard, or the
//   listener dismisses it; nothing else ends it, no time and no view.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "Records/EngineTypes.h"

namespace quavel {

class ListenerCondition {
public:
    // The text told, none when nothing is.
    const std::optional<std::string>& text() const { return text_; }
    // What is told is a wait for the output (it ends by itself).
    bool waits() const { return text_ && waits_; }

    // The status at a tick, as shown: a new error or wait it tells (a wait
    // while `outputWaited`, as the output tells it), the end of the one it
    // told, and sound heard after a play asked. True when what is told changed.
    bool follow(const CoreStatus& status, bool outputWaited);
    // Something beside the status tells the listener (the choice of
    // output, a hand-over); none ends what it told.
    bool report(std::optional<std::string> text);
    // The listener asked to hear something (Play, Next, a seek, a track).
    void playAsked() { ++playsAsked_; }
    // The listener dismissed what is told: an error ends; a wait lasts while
    // the output is waited for. True when what is told changed.
    bool dismiss();

private:
    bool set(std::optional<std::string> text, bool waits);

    std::optional<std::string> text_;
    bool waits_ = false;
    int64_t serial_ = 0;          // the status's error serial last seen
    uint64_t playsAsked_ = 0;     // plays asked so far
    uint64_t askedWhenTold_ = 0;  // plays asked when the error was told
};

}  // namespace quavel
