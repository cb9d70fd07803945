#pragma once
// One unit of the tower: a chassis whose controls and displays follow the
// player and the tower model. It brings its drawing up to date whenever the
// player, its volume or the model publish a change, and when a status
// publication changes what a unit can show of it: the position in whole
// seconds, as the displays count it, and the rest but the buffer's fill and
// the counters; what follows the position more finely has its own hook.

#include <optional>

#include "Records/EngineTypes.h"
#include "UI/Tower/TowerChassis.h"
#include "UI/Tower/TowerRig.h"

namespace quavel {

class TowerUnit : public TowerChassis {
    Q_OBJECT
public:
    TowerUnit(TowerRig rig, double height, QGraphicsItem* parent = nullptr);

    // Brings every control and text up to date with the published state.
    virtual void refresh() = 0;
    // How many status publications brought the unit up to date.
    int statusRefreshes() const { return statusRefreshes_; }

protected:
    // Connects the change signals to refresh(); units call it once built.
    void follow();
    // A silk-screen label centred on (x, y).
    void silk(const QString& text, double size, QPointF centre);
    // The power key every unit that has one shares: works while the tower is off.
    void powerKey(QPointF topLeft, double width, double height);
    // At every status publication: what follows the position more finely
    // than whole seconds (a progress bar, which repaints by pixels).
    virtual void followPosition(const CoreStatus&) {}

    TowerRig rig_;

private:
    void statusPublished();

    std::optional<CoreStatus> shownStatus_;  // as of the last refresh from a status
    int statusRefreshes_ = 0;
};

}  // namespace quavel
