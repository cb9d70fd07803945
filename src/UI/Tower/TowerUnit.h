#pragma once
// One unit of the tower: a chassis whose controls and displays follow the
// player and the tower model. It brings its drawing up to date whenever the
// player, its status or volume, or the model publish a change.

#include "UI/Tower/TowerChassis.h"
#include "UI/Tower/TowerRig.h"

namespace quavel {

class TowerUnit : public TowerChassis {
    Q_OBJECT
public:
    TowerUnit(TowerRig rig, double height, QGraphicsItem* parent = nullptr);

    // Brings every control and text up to date with the published state.
    virtual void refresh() = 0;

protected:
    // Connects the change signals to refresh(); units call it once built.
    void follow();
    // A silk-screen label centred on (x, y).
    void silk(const QString& text, double size, QPointF centre);
    // The power key every unit that has one shares: works while the tower is off.
    void powerKey(QPointF topLeft, double width, double height);

    TowerRig rig_;
};

}  // namespace quavel
