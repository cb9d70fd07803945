#include "UI/Meters/CassetteDeck.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Player/Player.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Kit/LevelTap.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Meters/OnScreen.h"

namespace quavel {

// The part of the deck a frame changes, over the body in its own pixels.
class DeckMovingParts : public QWidget {
public:
    explicit DeckMovingParts(CassetteDeck* deck) : QWidget(deck), deck_(deck) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.translate(-pos());
        deck_->layers_.paint(p, QRectF(deck_->rect()), deck_->shown_, event->region().translated(pos()));
    }

private:
    CassetteDeck* deck_;
};

CassetteDeck::CassetteDeck(Player* player, FrameClock* clock, LevelTap* tap, QWidget* parent)
    : QWidget(parent), player_(player), tap_(tap ? *tap : LevelTap::shared()), ticker_(new FrameTicker(clock, this)),
      moving_(new DeckMovingParts(this)), onScreen_(new OnScreen(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ticker_, &FrameTicker::timeChanged, this, &CassetteDeck::advance);
    connect(onScreen_, &OnScreen::changed, this, [this](bool on) { on ? ticker_->start() : ticker_->stop(); });
    if (player_) {
        connect(&player_->live(), &PlaybackState::statusChanged, ticker_, &FrameTicker::wake);
        connect(&player_->live(), &PlaybackState::peaksChanged, ticker_, &FrameTicker::wake);
    }
}

void CassetteDeck::advance(double time) {
    CoreStatus status;
    std::vector<float> meanSquares{-1, -1}, peaks;
    if (Player* player = player_.data()) {
        status = player->live().status();
        PlaybackEngine& engine = player->core();
        meanSquares = tap_.meanSquares([&engine](int channels) { return engine.meanSquares(channels); }, time);
        peaks = player->live().peaksDB();
    }
    const bool running = status.playing && !status.paused;
    const ReelMotion::Frame frame = motion_.frame(time, status.position, status.duration, running, status.trackID);
    LEDMeterModel::Bars bars = meter_.step(time, meanSquares, peaks, running);
    state_ = {frame.leftAngle, frame.rightAngle, frame.leftFraction, std::move(bars.levels), std::move(bars.peaks),
              running, {}, {}};
    const double dpr = devicePixelRatioF();
    const QRectF bounds(rect());
    const QRegion changed = drawn_ ? TapeDeckView::changedArea(shown_, state_, bounds, dpr)
                                   : TapeDeckView::movingArea(bounds);
    if (!changed.isEmpty()) {
        // What is not repainted stays as it was shown, so that its changes
        // add up to a pixel; a frame paints what it shows.
        if (!drawn_ || (TapeDeckView::reelArea(bounds) - changed).isEmpty()) {
            shown_.leftAngle = state_.leftAngle;
            shown_.rightAngle = state_.rightAngle;
            shown_.leftFraction = state_.leftFraction;
            shown_.leftPackAngle.reset();
            shown_.rightPackAngle.reset();
        } else {
            // A hub turned alone: the packs stay as they were.
            if (changed.intersects(TapeDeckView::hubArea(bounds, 0))) {
                shown_.leftPackAngle = shown_.leftPackAngle.value_or(shown_.leftAngle);
                shown_.leftAngle = state_.leftAngle;
            }
            if (changed.intersects(TapeDeckView::hubArea(bounds, 1))) {
                shown_.rightPackAngle = shown_.rightPackAngle.value_or(shown_.rightAngle);
                shown_.rightAngle = state_.rightAngle;
            }
        }
        if (!drawn_ || changed.intersects(TapeDeckView::lightArea(bounds))) {
            shown_.levels = state_.levels;
            shown_.peaks = state_.peaks;
            shown_.playing = state_.playing;
        }
        drawn_ = true;
        // The body around the window, the bars and the lamp never changes;
        // what other windows of the program cover is painted once it shows.
        const QRegion area = changed & onScreen_->shown();
        if (moving_->isHidden()) update(area);
        else moving_->update(area.translated(-moving_->pos()));
    }
    const auto zero = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return x == 0; });
    };
    if (!running && motion_.speed() == 0 && zero(state_.levels) && zero(state_.peaks)) ticker_->rest();
}

int CassetteDeck::heightForWidth(int w) const { return int(std::lround(w / TapeDeckView::kAspect)); }

void CassetteDeck::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    layers_.paint(p, QRectF(rect()), shown_, event->region());
}

void CassetteDeck::resizeEvent(QResizeEvent*) {
    layers_.drop();
    drawn_ = false;
    // The moving parts lie well inside the body's opaque plate (4 units in,
    // corners of 22) but on a tiny deck, whose glow reaches further.
    const QRectF area = MeterPaint::fit(QRectF(rect()), TapeDeckView::kAspect);
    const double s = area.width() / TapeDeckView::kDesignWidth;
    const QRectF plate = QRectF(area.left() + 26 * s, area.top() + 4 * s, 908 * s, 462 * s).adjusted(1, 1, -1, -1);
    const QRect moving = TapeDeckView::movingArea(QRectF(rect())).boundingRect();
    moving_->setGeometry(moving);
    moving_->setHidden(moving.isEmpty() || !plate.contains(QRectF(moving)));
}

}  // namespace quavel
