#pragma once
// Starting this program again (after a change of language, or from a newly
// installed bundle), so that the old and the new process never use the
// user's files side by side: the new one waits until the old one has let go
// of the instance lock (or ended), and never mistakes the old one for a
// running Quavel to show. It need not wait for the rest of the old one's end.

#include <functional>
#include <string>
#include <vector>

namespace quavel::Relaunch {

// Starts `program` with `arguments` (never through a shell), detached, as the
// successor of this process: it waits for this process to let go (awaitParent).
// False when it did not start. The caller quits afterwards.
bool startSuccessor(const std::string& program, const std::vector<std::string>& arguments = {});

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

// The running program's own executable (the target of /proc/self/exe, or of
// another process's `link`). A program replaced while it runs (an upgrade)
// is the new file at its path.
std::string executablePath(const std::string& link = "/proc/self/exe");

// What a process learns about the one that started it.
enum class Parent {
    none,     // not started by startSuccessor()
    ended,    // it has let go: `letGo` said so, or it has ended
    running,  // it still ran after maxSeconds, and `letGo` never said so
};

// A successor calls this early in main: it waits until the process that
// started it has let go, which `letGo` (asked again and again; it may take
// the instance lock) tells, or has ended; at most maxSeconds.
Parent awaitParent(double maxSeconds = 30.0, const std::function<bool()>& letGo = {});

}  // namespace quavel::Relaunch
