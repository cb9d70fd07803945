#pragma once
// A 44 × 26 transport key with an amber lamp whose symbol and lamp follow
// the player and the tower source that owns the queue: a key that belongs
// to the disc stays dark while a playlist plays.

#include <optional>

#include "Player/Tower/TowerTypes.h"
#include "UI/Tower/TowerButton.h"

namespace quavel {

class TowerTransportButton : public TowerButton {
    Q_OBJECT
public:
    enum class Kind { play, pause, toggle };

    struct Look {
        QString symbol;
        bool lamp = false;
        bool operator==(const Look&) const = default;
    };
    // `playing` is the status's playing flag, which stays true while paused.
    static Look look(Kind kind, std::optional<TowerOwner> owner, TowerOwner ownerNow, bool playing, bool paused);

    TowerTransportButton(Kind kind, std::optional<TowerOwner> owner, QString label, std::function<void()> action,
                         const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);

    void refresh(TowerOwner ownerNow, bool playing, bool paused);

private:
    Kind kind_;
    std::optional<TowerOwner> owner_;
};

}  // namespace quavel
