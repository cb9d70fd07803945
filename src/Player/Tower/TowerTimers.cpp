/*
 * Provides the tower's timers on Qt's event loop.
 */
#include "Player/Tower/TowerTimers.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace quavel {

namespace {

class QtTowerTimers : public TowerTimers {
public:
    void after(double seconds, std::function<void()> fn) override {
        // Rounding gives whole milliseconds, 0.18 s becoming 180. The application object as
        // context makes fn run in that object's thread.
        QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), QCoreApplication::instance(), std::move(fn));
    }
};

}  // namespace

std::shared_ptr<TowerTimers> TowerTimers::qt() { return std::make_shared<QtTowerTimers>(); }

}  // namespace quavel
