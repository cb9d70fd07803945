#pragma once
// What the desktop cassette widget shows: the cassette with the playing
// track's label and reels that turn with the music, faded to a washed-out
// look while the widget is dimmed. It is moved by its body, resized from the
// grip in its bottom-right corner, double-clicked to play or pause and
// right-clicked for its menu. It animates only while on screen, repaints the
// reels only when one turned or a pack grew by a device pixel, and rests once
// the reels stand and the colour has faded, until the player or the dimming
// changes. Main thread.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "Engine/Visuals/ReelMotion.h"
#include "UI/Meters/CassetteFace.h"

class QMenu;

namespace quavel {

class CassetteWidgetController;
class FrameClock;
class FrameTicker;
class Player;

class CassetteWidgetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrip = 34;
    static constexpr double kDimmedSaturation = 0.15;

    CassetteWidgetView(CassetteWidgetController& controller, Player* player, FrameClock* clock = nullptr,
                       QWidget* parent = nullptr);

    // The label texts and reel state of the latest frame.
    const CassetteFace::Face& face() const { return face_; }
    FrameTicker& ticker() const { return *ticker_; }
    double saturation() const { return saturation_; }
    bool resizing() const { return resizeStart_.has_value(); }

    // The label's texts for the player's current track.
    static void labelTexts(const Player* player, CassetteFace::Face& face);
    // Fills `menu` with the widget's entries.
    static void fillMenu(QMenu& menu, CassetteWidgetController& controller, Player* player);
    // Whether a point of the view lies in the resize grip.
    bool inGrip(QPoint p) const;

    // One frame at frame time `time` (the ticker calls it).
    void advance(double time);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    CassetteWidgetController& controller_;
    QPointer<Player> player_;
    FrameTicker* ticker_;
    ReelMotion motion_;
    CassetteFace::Face face_;
    CassetteFace::Face shown_;  // the reels of the last repaint asked for
    CassetteFace::Layers layers_;
    double saturation_ = 1;
    double lastTime_ = 0;
    struct Resize {
        QRect frame;
        QPoint mouse;
    };
    std::optional<Resize> resizeStart_;
};

}  // namespace quavel
