#pragma once
// What the top of each of our threads does with an exception its work let
// through: it goes no further (past a thread's top it ends the program). The
// top says what it caught, on the log under the thread's name, and ends the
// work it was doing as a failure, as the thread's own errors do.

#include <functional>
#include <string>

namespace quavel {

// Inside a catch block only: the exception being handled, logged as
// "<thread>: <what>". Returns <what> (its what(), or a text saying it was of
// no standard type).
std::string caughtAtThreadTop(const std::string& thread);

// Runs `loop`, a thread's serving loop, until it returns. Its tasks catch
// their own; whatever the loop itself throws is said, and it serves on.
void serveOn(const std::string& thread, const std::function<void()>& loop);

}  // namespace quavel
