#pragma once
// The desktop cassette widget's window: a frameless panel that does not take
// the focus, kept below ordinary windows by default or floating above them
// on request, resizable from a grip in its corner (keeping the cassette's
// proportions) and dimmed while another application is in front. It remembers
// its width, frame, level, dimming and whether it was on screen in the
// settings. One per process. Main thread.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QPropertyAnimation;
class QWidget;

namespace quavel {

class CassetteWidgetView;
class FrameClock;
class Player;
class Settings;

class CassetteWidgetController : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 260;
    static constexpr double kMaxGripWidth = 1600;
    static constexpr double kPresets[] = {320, 440, 620};
    static constexpr double kDimmedOpacity = 0.55;
    static constexpr int kFadeMs = 350;
    static constexpr int kMargin = 40;

    // Whether this application is in front: dimming applies only when not.
    using Foreground = std::function<bool()>;

    static CassetteWidgetController& shared();
    // Null settings: the shared ones; null clock: the shared frame clock;
    // an empty `foreground` asks the application's state.
    explicit CassetteWidgetController(Settings* settings = nullptr, FrameClock* clock = nullptr,
                                      Foreground foreground = {}, QObject* parent = nullptr);
    ~CassetteWidgetController() override;

    // The widget's window; null until the first show with a player.
    QWidget* panel() const;
    CassetteWidgetView* view() const { return view_; }
    Player* player() const;
    // Weak: the controller never owns the player.
    void setPlayer(Player* player);
    // Keeps the player and shows the widget again when it was on screen at the last quit.
    void attach(Player& player);

    // Shows the widget (making the window on first use); nothing without a player.
    void show();
    void hide();
    void toggle();
    bool visible() const;
    // Sets a preset width keeping the top-left corner; nothing without a window.
    void applyWidth(double width);

    // MeterKeys::cassetteOnTop.
    bool onTop() const;
    void setOnTop(bool on);
    // MeterKeys::cassetteDims.
    bool dimsWhenBusy() const;
    void setDimsWhenBusy(bool on);

    void setHovering(bool hovering);
    bool dimmed() const { return dimmed_; }
    // Recomputes the dimmed state; a change fades the window in 0.35 s.
    void refreshDim();
    // Brings the application's main window to the front.
    void openMainWindow();

    // The width a new window opens at: the stored width when it is a finite
    // number (at least kMinWidth), else the key's default.
    double storedWidth() const;
    // The grip's rule: the larger of the horizontal and the scaled vertical
    // movement, within 260 … 1600, keeping the top-left corner.
    static QRect gripResize(const QRect& start, QPoint delta);

signals:
    void dimmedChanged(bool dimmed);

private:
    void makePanel();
    void applyLevel();
    void rememberFrame();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Settings& settings_;
    FrameClock* clock_;
    Foreground foreground_;
    QPointer<Player> player_;
    CassetteWidgetView* view_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    bool hovering_ = false;
    bool dimmed_ = false;
    bool observing_ = false;
};

}  // namespace quavel
