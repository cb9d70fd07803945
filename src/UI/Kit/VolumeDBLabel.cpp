#include "UI/Kit/VolumeDBLabel.h"

#include "Player/VolumeState.h"
#include "UI/Kit/PlayerText.h"

namespace quavel {

VolumeDBLabel::VolumeDBLabel(VolumeState& volume, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    auto show = [this, &volume] { setText(QString::fromStdString(PlayerText::volumeDB(volume.db()))); };
    connect(&volume, &VolumeState::dbChanged, this, show);
    show();
}

}  // namespace quavel
