#pragma once
// The error of the output unit: the step that failed and the ALSA status it
// returned (-1 where the step has none).

#include <exception>
#include <string>

namespace quavel {

class OutputError : public std::exception {
public:
    // step: a translated step text ("Formato de stream") or an ALSA call name.
    static OutputError alsa(std::string step, int status);
    // The device itself could not be opened or set up, whatever the stream,
    // or said while playing that it is gone: no other track would play on it
    // either. `detail` is ALSA's own text.
    static OutputError unavailable(std::string step, int status, std::string detail);

    // The device took no audio for a long time while playing: a sound server
    // that stopped answering or went away, a suspended sink. `detail`: ALSA's
    // own words for the last failure, where there was one.
    static OutputError stalled(std::string detail = {});
    // A call to the device was given up, not answered in time (a sound server
    // that stopped): a stall of a device that may answer again, the same one.
    // An open given up so says what was given up in `detail`.
    static OutputError unanswered(std::string detail = {});
    // The stream failed for good while paused or as it went on after a pause
    // (its device went away meanwhile: a sound server that restarted): a
    // stream opened afresh may play. `detail`: ALSA's own words.
    static OutputError lost(std::string detail);

    const std::string& step() const { return step_; }
    int status() const { return status_; }
    bool deviceUnavailable() const { return unavailable_; }
    bool deviceStalled() const { return stalled_; }
    bool deviceUnanswered() const { return unanswered_; }
    bool streamLost() const { return lost_; }
    const std::string& detail() const { return detail_; }
    // "<step> falló (error ALSA <status>)", translated.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    OutputError(std::string step, int status);
    std::string step_;
    int status_;
    std::string description_;
    bool unavailable_ = false;
    bool stalled_ = false;
    bool unanswered_ = false;
    bool lost_ = false;
    std::string detail_;
};

}  // namespace quavel
