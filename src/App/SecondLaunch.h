#pragma once
// A launch that finds Quavel already running for this user: it asks the
// running one to show its main window (over the door beside the instance
// lock), says what happened in the user's language and leaves. It opens none
// of the running one's files for writing: the language comes from a
// read-only look at the settings. A running one that quits meanwhile (its
// door closes first) is waited for: this launch then goes on in its place.

#include <optional>
#include <string>

#include "Platform/InstanceLock.h"

namespace quavel::SecondLaunch {

// The instance lock and the door's socket in the support folder.
std::string lockPath(const std::string& supportDir);
std::string socketPath(const std::string& supportDir);

struct Outcome {
    std::optional<InstanceLock> lock;  // the running one ended: this launch holds the lock and goes on
    int exitCode = 0;                  // otherwise: leave with this code
};

// Asks, or waits for the lock while the running one quits; without the lock
// it prints one line on standard error: exit code 0 once the running one
// shows its main window, 1 when it did not answer within `seconds`.
Outcome run(const std::string& supportDir, double seconds = 10.0);

// A successor (a restart) whose predecessor still holds the lock after its
// wait: that one is closing, not one to show. Says so and returns 1.
int predecessorStillRunning();

}  // namespace quavel::SecondLaunch
