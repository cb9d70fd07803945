#pragma once
// Starting this program again (after a change of language), so that the old
// and the new process never run side by side.

#include <functional>
#include <string>

namespace quavel::Relaunch {

// Starts this program again and asks the application to quit. When the new
// process cannot be started, returns false and does not quit, so the user is
// not left without the program; the caller tells the user.
bool relaunch();

// Where relaunch() starts the program and how it quits; replaced in tests.
struct Hooks {
    // Starts `program` detached with no arguments (never through a shell).
    std::function<bool(const std::string& program)> start;
    std::function<void()> quit;
};
bool relaunch(const Hooks& hooks);

// The running program's own executable (the target of /proc/self/exe).
std::string executablePath();

// A relaunched process calls this early in main: it waits until the process
// that relaunched it has ended (at most maxSeconds). Does nothing when this
// process was not started by relaunch().
void awaitParent(double maxSeconds = 10.0);

}  // namespace quavel::Relaunch
