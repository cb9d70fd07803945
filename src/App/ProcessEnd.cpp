/*
 * Each closing step must return before the next begins; the call order is the rule.
 */
#include "App/ProcessEnd.h"

#include "Platform/Settings.h"

namespace quavel {

void endProcess(const std::function<void()>& drain, Settings& settings, const std::function<void()>& releaseLock) {
    drain();
    settings.close();
    releaseLock();
}

}  // namespace quavel
