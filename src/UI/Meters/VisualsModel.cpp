/*
 * Drives a spectrum display from the attached player, one step per tick of the frame ticker. While
 * playing, samples go through the FFT into third-octave bands and then the smoother; otherwise the
 * smoother runs without input until the bands have sunk and the ticker can rest.
 */
#include "UI/Meters/VisualsModel.h"

#include "Player/Player.h"
#include "UI/Kit/FrameTicker.h"

namespace quavel {

VisualsModel::VisualsModel(FrameClock* clock, QObject* parent)
    : QObject(parent), ticker_(new FrameTicker(clock, this)) {
    connect(ticker_, &FrameTicker::stepped, this, &VisualsModel::step);
}

VisualsModel::~VisualsModel() { detach(); }

namespace {
// Below this no band shows a lit segment or a peak in any spectrum view.
constexpr double kRestLevel = 0.01;
}  // namespace

void VisualsModel::attach(Player& player) {
    if (player_ != &player) {
        if (player_) disconnect(&player_->live(), nullptr, ticker_, nullptr);
        connect(&player.live(), &PlaybackState::statusChanged, ticker_, &FrameTicker::wake);
    }
    player_ = &player;
    ticker_->start();
}

void VisualsModel::detach() { ticker_->stop(); }

bool VisualsModel::attached() const { return ticker_->started(); }

bool VisualsModel::running() const { return ticker_->running(); }

void VisualsModel::step(double dt) {
    Player* player = player_.data();
    if (!player || !(dt > 0)) return;
    const CoreStatus& status = player->live().status();
    if (status.playing && !status.paused) {
        player->core().copyScope(scope_);
        // Falls back to 44100 when no positive stream rate is reported, as band placement needs a
        // usable rate.
        const double rate = status.output.streamRate > 0 ? status.output.streamRate : 44100.0;
        bands_.step(dt, fft_.thirdOctave(scope_, rate, BandSmoother::centers(), kFloorDB));
        emit changed();
        // Returning here keeps the model on the clock through silent passages; only idle frames
        // reach the rest test.
        return;
    }
    bands_.step(dt, {});
    emit changed();
    if (bands_.below(kRestLevel)) ticker_->rest();
}

}  // namespace quavel
