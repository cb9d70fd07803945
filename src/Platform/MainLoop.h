#pragma once
// Work for the main thread's Qt event loop, from any thread.

#include <functional>

namespace quavel::MainLoop {

// Runs fn on the main thread, after the calls posted before it. Callable from
// any thread. Without a Q(Core)Application the work is dropped with a warning.
void post(std::function<void()> fn);

// Runs fn on the main thread once `seconds` have passed (a precise one-shot timer).
void after(double seconds, std::function<void()> fn);

// True on the thread that runs the application's event loop.
bool isMainThread();

}  // namespace quavel::MainLoop
