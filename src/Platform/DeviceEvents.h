#pragma once
// Notice that the system's list of sound devices may have changed (a card
// plugged in or removed). Tests put a source they trigger by hand in place of
// the system's.

#include <functional>

namespace quavel {

class DeviceEvents {
public:
    virtual ~DeviceEvents() = default;
    // Starts reporting; onChange runs on the main thread, once per burst of
    // system events. Called once.
    virtual void start(std::function<void()> onChange) = 0;
};

}  // namespace quavel
