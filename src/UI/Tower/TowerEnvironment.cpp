/*
 * Keeps the tower's power state, storing a change before announcing it and staying silent when
 * nothing changes.
 */
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerEnvironment::TowerEnvironment(std::shared_ptr<TowerTimers> timers, QObject* parent)
    : QObject(parent), timers_(std::move(timers)) {}

void TowerEnvironment::setPowered(bool on) {
    if (on == powered_) return;
    powered_ = on;
    emit poweredChanged(on);
}

}  // namespace quavel
