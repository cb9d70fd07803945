/*
 * Feeds two needles and two peak lamps from the attached player, one step per tick of the frame
 * ticker. Each step gathers levels, peaks, transport state and the reference, advances the
 * ballistics and then signals listeners. When idle and settled it rests the ticker, and the
 * player's signals wake it.
 */
#include "UI/Meters/VUMeterModel.h"

#include "UI/Meters/MeterKeys.h"
#include "Player/Player.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Kit/LevelTap.h"

namespace quavel {

VUMeterModel::VUMeterModel(FrameClock* clock, LevelTap* tap, Settings* settings, QObject* parent)
    : QObject(parent),
      ticker_(new FrameTicker(clock, this)),
      tap_(tap ? *tap : LevelTap::shared()),
      settings_(settings ? *settings : Settings::shared()) {
    connect(ticker_, &FrameTicker::stepped, this, &VUMeterModel::step);
}

// Owners detach first; this only makes sure a forgotten handler cannot outlive us.
VUMeterModel::~VUMeterModel() { detach(); }

void VUMeterModel::attach(Player& player) {
    if (player_ != &player) {
        // Only links to the ticker are cut. Attaching the same player again skips this block, so
        // connections don't pile up.
        if (player_) disconnect(&player_->live(), nullptr, ticker_, nullptr);
        // What the player publishes may move the needles or light a lamp.
        connect(&player.live(), &PlaybackState::statusChanged, ticker_, &FrameTicker::wake);
        connect(&player.live(), &PlaybackState::peaksChanged, ticker_, &FrameTicker::wake);
    }
    player_ = &player;
    ticker_->start();
}

void VUMeterModel::detach() { ticker_->stop(); }

bool VUMeterModel::attached() const { return ticker_->started(); }

bool VUMeterModel::running() const { return ticker_->running(); }

double VUMeterModel::referenceDBFS() const { return MeterKeys::vuRef.read(settings_); }

void VUMeterModel::step(double dt) {
    Player* player = player_.data();
    // Written as a negation so that a NaN step is refused too.
    if (!player || !(dt > 0)) return;
    VUBallistics::Inputs in;
    PlaybackEngine& engine = player->core();
    in.meanSquares = tap_.meanSquares([&engine](int channels) { return engine.meanSquares(channels); }, ticker_->time());
    in.peaksDB = player->live().peaksDB();
    const CoreStatus& status = player->live().status();
    in.idle = !status.playing || status.paused;
    in.referenceDBFS = referenceDBFS();
    // A copy, since step() updates the lamps.
    const auto litBefore = needles_.peakLit();
    needles_.step(dt, in);
    emit deflectionChanged();
    if (needles_.peakLit() != litBefore) emit peakLitChanged();
    // Comes after the signals, so listeners have received the final resting values.
    if (in.idle && needles_.resting()) ticker_->rest();
}

}  // namespace quavel
