/*
 * Ties a unit to the player and the model. Most change signals lead straight to refresh(), while
 * status publications first pass through statusPublished(), which drops those that change nothing
 * shown.
 */
#include "UI/Tower/TowerUnit.h"

#include <cmath>

#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerUnit::TowerUnit(TowerRig rig, double height, QGraphicsItem* parent) : TowerChassis(height, parent), rig_(rig) {}

void TowerUnit::follow() {
    connect(&rig_.player, &Player::changed, this, &TowerUnit::refresh);
    connect(&rig_.player.live(), &PlaybackState::statusChanged, this, &TowerUnit::statusPublished);
    connect(&rig_.player.vol(), &VolumeState::volumeChanged, this, &TowerUnit::refresh);
    connect(&rig_.player.vol(), &VolumeState::dbChanged, this, &TowerUnit::refresh);
    connect(&rig_.model, &TowerModel::changed, this, &TowerUnit::refresh);
    // The signals tell only of later changes, so the present state is drawn here.
    refresh();
}

void TowerUnit::statusPublished() {
    const CoreStatus& status = rig_.player.live().status();
    // Runs before the comparison and with the unrounded status, so the fine position moves even
    // when the rest is skipped.
    followPosition(status);
    // What the units show of a status, compared at 20 publications a second.
    CoreStatus shown = status;
    // Positions 12.1 and 12.9 both become 12 and compare equal; 13.0 brings a refresh.
    shown.position = std::floor(shown.position);
    shown.bufferFill = 0;
    shown.dspClips = 0;
    shown.underruns = 0;
    if (shownStatus_ == shown) return;
    shownStatus_ = std::move(shown);
    ++statusRefreshes_;
    refresh();
}

void TowerUnit::silk(const QString& text, double size, QPointF centre) { print(text, size, Alu::ink(), centre); }

void TowerUnit::powerKey(QPointF topLeft, double width, double height) {
    TowerButton::Spec spec;
    spec.symbol = QStringLiteral("power");
    spec.label = QStringLiteral("POWER");
    spec.width = width;
    spec.height = height;
    spec.lampColor = Alu::amber();
    // Without this the key could not turn the tower back on.
    spec.ignorePower = true;
    spec.action = [this] { rig_.model.togglePower(rig_.deck); };
    auto* key = new TowerButton(spec, &rig_.env, this);
    key->setPos(topLeft);
}

}  // namespace quavel
