#pragma once
// The last steps of the program as main ends, in this order: the calls to
// devices and peers still under way are drained, as their last answers may
// change the settings; the settings are written and closed, so that nothing
// changes them on disk after; then the instance lock goes, which a later
// launch waits for before it reads them.

#include <functional>

namespace quavel {

class Settings;

// `drain`: the calls' drain; `releaseLock`: lets go of the instance lock.
void endProcess(const std::function<void()>& drain, Settings& settings, const std::function<void()>& releaseLock);

}  // namespace quavel
