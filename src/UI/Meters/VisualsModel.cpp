#include "UI/Meters/VisualsModel.h"

#include "Player/Player.h"
#include "UI/Kit/FrameClock.h"

namespace quavel {

VisualsModel::VisualsModel(FrameClock* clock, QObject* parent)
    : QObject(parent), clock_(clock ? *clock : FrameClock::shared()) {}

VisualsModel::~VisualsModel() { detach(); }

void VisualsModel::attach(Player& player) {
    player_ = &player;
    if (token_) return;
    QPointer<VisualsModel> self(this);
    token_ = clock_.add([self](double dt, double) {
        if (self) self->step(dt);
    });
}

void VisualsModel::detach() {
    if (token_) clock_.remove(*token_);
    token_.reset();
}

void VisualsModel::step(double dt) {
    Player* player = player_.data();
    if (!player || !(dt > 0)) return;
    const CoreStatus& status = player->live().status();
    if (status.playing && !status.paused) {
        player->core().copyScope(scope_);
        const double rate = status.output.streamRate > 0 ? status.output.streamRate : 44100.0;
        bands_.step(dt, fft_.thirdOctave(scope_, rate, BandSmoother::centers(), kFloorDB));
    } else {
        bands_.step(dt, {});
    }
    emit changed();
}

}  // namespace quavel
