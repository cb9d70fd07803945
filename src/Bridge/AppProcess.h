#pragma once
// Finding and starting the application from the bridge. The bridge's standard
// output is its protocol channel, so the application is started fully detached
// (own session, standard streams on /dev/null) and never through a shell.

#include <sys/types.h>

#include <string>

namespace quavel::mcp {

// The folder of the running executable ("" when /proc/self/exe cannot be read).
std::string ownFolder();

// True when the process pid runs, belongs to this user and has the given name
// (the kernel's 15-byte process name). procRoot is /proc outside tests.
bool processIs(pid_t pid, const std::string& name, uid_t uid, const std::string& procRoot = "/proc");

// Starts program (an absolute path) with no arguments, detached: a new
// session whose parent has already exited, standard streams on /dev/null,
// no other descriptors inherited. Returns once the program has been executed;
// false with a message when it could not be.
bool startDetached(const std::string& program, std::string* error = nullptr);

}  // namespace quavel::mcp
