#pragma once
// A launch that finds Quavel already running for this user: it asks the
// running one to show its main window (over the door beside the instance
// lock), says what happened in the user's language and leaves. It opens none
// of the running one's files for writing: the language comes from a
// read-only look at the settings.

#include <string>

namespace quavel::SecondLaunch {

// The door's socket in the support folder, beside the instance lock.
std::string socketPath(const std::string& supportDir);

// Asks, prints one line on standard error and returns the exit code: 0 once
// the running one shows its main window, 1 when it did not answer within
// `seconds`.
int run(const std::string& supportDir, double seconds = 10.0);

// A successor (a restart) whose predecessor still holds the lock after its
// wait: that one is closing, not one to show. Says so and returns 1.
int predecessorStillRunning();

}  // namespace quavel::SecondLaunch
