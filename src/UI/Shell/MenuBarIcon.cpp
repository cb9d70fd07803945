#include "UI/Shell/MenuBarIcon.h"

#include "Player/Player.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

MenuBarIcon::MenuBarIcon(Player* player, QObject* parent) : QObject(parent), player_(player) {
    if (player_) {
        connect(player_, &Player::changed, this, &MenuBarIcon::follow);
        playing_ = player_->isPlaying();
    }
}

std::string_view MenuBarIcon::symbol() const { return playing_ ? "hifispeaker.fill" : "hifispeaker"; }

QIcon MenuBarIcon::icon() const {
    // The panel's colour is the desktop's, not ours: the accent reads on light
    // and dark panels alike.
    return Symbols::icon(symbol(), Theme::dyn(ThemePalette::accent, true), kPixelSize);
}

void MenuBarIcon::follow() {
    const bool now = player_->isPlaying();
    if (now == playing_) return;
    playing_ = now;
    emit iconChanged();
}

}  // namespace quavel
