/*
 * Chooses a transport key's symbol and lamp from the player's state and the queue's owner. look()
 * decides from its arguments alone and refresh() puts the result on the button; until the first
 * refresh() the key has the dark look it was built with.
 */
#include "UI/Tower/TowerTransportButton.h"

#include "UI/Tower/Alu.h"

namespace quavel {

TowerTransportButton::Look TowerTransportButton::look(Kind kind, std::optional<TowerOwner> owner,
                                                      TowerOwner ownerNow, bool playing, bool paused) {
    // A key without an owner answers for whichever source has the queue.
    const bool mine = !owner || *owner == ownerNow;
    const bool playingHere = playing && !paused && mine;
    // Paused counts only while playing is set too. With both set on its own source, a pause key
    // lights, while a toggle goes dark and offers play.
    const bool pausedHere = playing && paused && mine;
    Look l;
    switch (kind) {
    case Kind::play:
        l = {QStringLiteral("play.fill"), playingHere};
        break;
    case Kind::pause:
        l = {QStringLiteral("pause.fill"), pausedHere};
        break;
    case Kind::toggle:
        l = {playingHere ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), playingHere};
        break;
    }
    return l;
}

namespace {
TowerButton::Spec transportSpec(TowerTransportButton::Kind kind, QString label, std::function<void()> action) {
    TowerButton::Spec spec;
    // A toggle starts with the play symbol, as look() gives it when nothing plays.
    spec.symbol = kind == TowerTransportButton::Kind::pause ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    spec.label = std::move(label);
    spec.width = 44;
    spec.height = 26;
    spec.lamp = false;
    spec.lampColor = Alu::amber();
    spec.action = std::move(action);
    return spec;
}
}  // namespace

TowerTransportButton::TowerTransportButton(Kind kind, std::optional<TowerOwner> owner, QString label,
                                           std::function<void()> action, const TowerEnvironment* env,
                                           QGraphicsItem* parent)
    : TowerButton(transportSpec(kind, std::move(label), std::move(action)), env, parent), kind_(kind), owner_(owner) {}

void TowerTransportButton::refresh(TowerOwner ownerNow, bool playing, bool paused) {
    const Look l = look(kind_, owner_, ownerNow, playing, paused);
    setSymbol(l.symbol);
    setLamp(l.lamp);
}

}  // namespace quavel
