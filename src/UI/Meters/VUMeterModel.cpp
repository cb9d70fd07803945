#include "UI/Meters/VUMeterModel.h"

#include "UI/Meters/MeterKeys.h"
#include "Player/Player.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Kit/LevelTap.h"

namespace quavel {

VUMeterModel::VUMeterModel(FrameClock* clock, LevelTap* tap, Settings* settings, QObject* parent)
    : QObject(parent),
      clock_(clock ? *clock : FrameClock::shared()),
      tap_(tap ? *tap : LevelTap::shared()),
      settings_(settings ? *settings : Settings::shared()) {}

// Owners detach first; this only makes sure a forgotten handler cannot outlive us.
VUMeterModel::~VUMeterModel() { detach(); }

void VUMeterModel::attach(Player& player) {
    player_ = &player;
    if (token_) return;
    QPointer<VUMeterModel> self(this);
    token_ = clock_.add([self](double dt, double) {
        if (self) self->step(dt);
    });
}

void VUMeterModel::detach() {
    if (token_) clock_.remove(*token_);
    token_.reset();
}

double VUMeterModel::referenceDBFS() const { return MeterKeys::vuRef.read(settings_); }

void VUMeterModel::step(double dt) {
    Player* player = player_.data();
    if (!player || !(dt > 0)) return;
    VUBallistics::Inputs in;
    PlaybackEngine& engine = player->core();
    in.meanSquares = tap_.meanSquares([&engine](int channels) { return engine.meanSquares(channels); });
    in.peaksDB = player->live().peaksDB();
    const CoreStatus& status = player->live().status();
    in.idle = !status.playing || status.paused;
    in.referenceDBFS = referenceDBFS();
    const auto litBefore = needles_.peakLit();
    needles_.step(dt, in);
    emit deflectionChanged();
    if (needles_.peakLit() != litBefore) emit peakLitChanged();
}

}  // namespace quavel
