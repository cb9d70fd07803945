#pragma once
// A PulseAudio sound server of the test's own: its socket, runtime folder and
// home in a temporary folder, so no other process's server is touched, and no
// system bus to reach. It runs the commands given (modules, sinks) after
// opening its socket, and ends with the object.

#include <QProcess>

#include <string>
#include <vector>

namespace quavel::test {

class PrivatePulse {
public:
    explicit PrivatePulse(const std::vector<std::string>& commands);
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // The server answers; false where PulseAudio is not installed.
    bool ready() const { return ready_; }
    // "unix:<socket>", for PULSE_SERVER, pactl -s and ALSA's pulse plugin.
    const std::string& server() const { return server_; }
    // Ends the server at once, as a crash would.
    void kill();
    // Stops the server where it is (it answers nothing, as a hung one), or lets it go on.
    void freeze(bool frozen);

private:
    std::string dir_;
    std::string server_;
    QProcess process_;
    bool ready_ = false;
};

}  // namespace quavel::test
