#include "UI/Shell/TrayLabel.h"

#include "Player/Player.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

TrayLabel::TrayLabel(Player* player, QObject* parent) : QObject(parent), player_(player) {
    if (player_) {
        connect(player_, &Player::changed, this, &TrayLabel::follow);
        playing_ = player_->isPlaying();
    }
}

std::string_view TrayLabel::symbol() const { return playing_ ? "hifispeaker.fill" : "hifispeaker"; }

QIcon TrayLabel::icon() const {
    // The panel's colour is the desktop's, not ours: the accent reads on light
    // and dark panels alike.
    return Symbols::icon(symbol(), Theme::dyn(ThemePalette::accent, true), kPixelSize);
}

void TrayLabel::follow() {
    const bool now = player_->isPlaying();
    if (now == playing_) return;
    playing_ = now;
    emit iconChanged();
}

}  // namespace quavel
