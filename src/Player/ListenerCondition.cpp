#include "Player/ListenerCondition.h"

namespace quavel {

namespace {

// Sound is heard: playing, not paused, nothing prepared or waited for.
bool heard(const CoreStatus& s) { return s.playing && !s.paused && !s.awaitingDevice && !s.loading && s.index; }

}  // namespace

bool ListenerCondition::set(std::optional<std::string> text, bool waits) {
    askedWhenTold_ = playsAsked_;
    if (text == text_ && waits == waits_) return false;
    text_ = std::move(text);
    waits_ = text_ && waits;
    return true;
}

bool ListenerCondition::follow(const CoreStatus& status, bool outputWaited) {
    if (status.errorSerial != serial_) {
        serial_ = status.errorSerial;
        // A wait is told while the output is waited for; the end of either
        // is told by the serial too (the text goes).
        return set(status.error, outputWaited);
    }
    // An error whose cause no one mends (a file that cannot be read) lasts
    // until something asked after it is heard.
    if (text_ && !waits_ && playsAsked_ > askedWhenTold_ && heard(status)) return set(std::nullopt, false);
    return false;
}

bool ListenerCondition::report(std::optional<std::string> text) { return set(std::move(text), false); }

bool ListenerCondition::dismiss() {
    if (waits()) return false;
    return set(std::nullopt, false);
}

}  // namespace quavel
