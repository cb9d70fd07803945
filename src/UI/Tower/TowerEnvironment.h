#pragma once
// What every control of one tower shares: whether the tower is switched on
// (off, controls ignore input, lamps go dark and displays hide their
// content) and the timers its keys use. A control given no environment
// behaves as powered and uses the event loop's timers. Main thread.

#include <QObject>

#include <memory>

#include "Player/Tower/TowerTimers.h"

namespace quavel {

class TowerEnvironment : public QObject {
    Q_OBJECT
public:
    explicit TowerEnvironment(std::shared_ptr<TowerTimers> timers = TowerTimers::qt(), QObject* parent = nullptr);

    bool powered() const { return powered_; }
    void setPowered(bool on);
    const std::shared_ptr<TowerTimers>& timers() const { return timers_; }

    // Null-safe readings for controls.
    static bool powered(const TowerEnvironment* env) { return env == nullptr || env->powered_; }
    static std::shared_ptr<TowerTimers> timers(const TowerEnvironment* env) {
        return env ? env->timers_ : TowerTimers::qt();
    }

signals:
    void poweredChanged(bool on);

private:
    std::shared_ptr<TowerTimers> timers_;
    bool powered_ = true;
};

}  // namespace quavel
