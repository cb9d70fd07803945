#pragma once
// The live cassette deck: on every display frame while it is on screen it
// advances its own reel motion and LED bars from the player's status, peaks
// and the engine's levels, and repaints when a reel turned or a pack grew by
// a device pixel, or a segment or the lamp changed. Off screen (hidden or
// minimised) its frame ticker is stopped and nothing is computed; once the
// reels stand and the bars have fallen it rests until the player publishes
// a status or peaks again. A frame repaints the moving parts only, opaque
// over the kept body, and of them only what other windows of the program
// leave in sight. Main thread.

#include <QPointer>
#include <QWidget>

#include "Engine/Visuals/LEDMeterModel.h"
#include "Engine/Visuals/ReelMotion.h"
#include "UI/Meters/TapeDeckView.h"

namespace quavel {

class FrameClock;
class FrameTicker;
class LevelTap;
class OnScreen;
class Player;

class CassetteDeck : public QWidget {
    Q_OBJECT
public:
    // Null clock or tap: the shared ones. A null player shows a stopped deck.
    explicit CassetteDeck(Player* player, FrameClock* clock = nullptr, LevelTap* tap = nullptr,
                          QWidget* parent = nullptr);

    const TapeDeckView::State& state() const { return state_; }
    FrameTicker& ticker() const { return *ticker_; }

    // Advances the models to frame time `time` (the ticker calls it).
    void advance(double time);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {351, 172}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<Player> player_;
    LevelTap& tap_;
    FrameTicker* ticker_;
    ReelMotion motion_;
    LEDMeterModel meter_;
    TapeDeckView::State state_;
    TapeDeckView::State shown_;  // the state of the last repaint asked for
    bool drawn_ = false;
    TapeDeckView::Layers layers_;
    // Covers the moving parts, which lie inside the deck's opaque body: it
    // paints the kept body under them itself, so a frame repaints nothing
    // behind the deck.
    QWidget* moving_;
    OnScreen* onScreen_;
    friend class DeckMovingParts;
};

}  // namespace quavel
