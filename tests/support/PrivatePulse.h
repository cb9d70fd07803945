#pragma once
// A PulseAudio sound server of the test's own: its socket, runtime folder and
// home in a temporary folder, so no other process's server is touched, and no
// system bus to reach. It runs the commands given (modules, sinks) after
// opening its socket, and ends with the object.

#include <sys/types.h>

#include <QProcess>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

#include <optional>
#include <string>
#include <vector>

namespace quavel::test {

class PrivatePulse {
public:
    explicit PrivatePulse(const std::vector<std::string>& commands);
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // The server answers; false where PulseAudio is not installed or the
    // server did not answer in time.
    bool ready() const { return ready_; }
    bool installed() const { return installed_; }
    // Why it is not ready, for the test's report.
    std::string why() const;
    // "unix:<socket>", for PULSE_SERVER, pactl -s and ALSA's pulse plugin.
    const std::string& server() const { return server_; }
    // Ends the server at once, as a crash would.
    void kill();
    // Stops the server where it is (it answers nothing, as a hung one), or lets it go on.
    void freeze(bool frozen);
    // Holds the server's main thread (it answers its clients and carries their
    // streams to its sinks) for `seconds`, its sinks' own threads playing on:
    // a server a busy machine reaches late. False when it cannot be held.
    bool holdMainThread(double seconds);
    // Ends the server at once and starts it again on the same socket, running
    // these commands: a server that crashed and came back. ready() tells.
    void restart(const std::vector<std::string>& commands);
    // The server's process, -1 when it does not run.
    pid_t pid() const;
    // How the server ended ("by signal 6"), killed or by itself (an assertion
    // of its own aborts it); nullopt while it runs.
    std::optional<std::string> ended();

private:
    void start(const std::vector<std::string>& commands);

    std::string dir_;
    std::string server_;
    QProcess process_;
    bool installed_ = false;
    bool ready_ = false;
};

}  // namespace quavel::test

// Ends a test whose server is not ready: skipped only where PulseAudio is not
// installed and CI is not set; failed under CI, or when the server is
// installed and does not start (ctest counts a skip as a pass).
#define QUAVEL_NEED_PULSE(pulse)                                                                  \
    do {                                                                                          \
        if ((pulse).ready()) break;                                                               \
        if (!(pulse).installed() && !::quavel::test::underCI()) GTEST_SKIP() << (pulse).why();    \
        FAIL() << (pulse).why();                                                                  \
    } while (false)
