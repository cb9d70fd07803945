#pragma once
// The full player's transport bar: on the left the codec badge, the format
// text and the dancing level bars; on the right the volume with its dB
// read-out, the lyrics and artist/album drawer buttons and the output
// picker; centred over the whole bar, shuffle, previous, play/pause, next and
// repeat. Player changes bring it up to date; a status tick moves the level
// bars and touches the badge or format text only when they changed. Ctrl+Shift+L
// and Ctrl+Shift+I press the two drawer buttons. Main thread.

#include <QWidget>

#include <functional>
#include <optional>

#include "Records/DrawerTab.h"
#include "UI/Kit/StateBox.h"
#include "UI/PlayerViews/OutputPicker.h"
#include "UI/PlayerWindows/PlayerWindowText.h"

class QAbstractButton;
class QLabel;

namespace quavel {

class GoldPlayButton;
class Player;
class TransportIcon;
class VolumeSlider;
class WaveBars;

class FullPlayerBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 94;

    enum class Control { lyrics, info, shuffle, previous, playPause, next, repeat };

    // drawer: the window's drawer pane; toggle: opens, switches or closes it.
    FullPlayerBottomBar(Player& player, StateBox<std::optional<DrawerTab>>& drawer,
                        std::function<void(DrawerTab)> toggle, OutputPicker::Sources outputs,
                        QWidget* parent = nullptr);

    QAbstractButton* control(Control which) const;
    bool isActive(Control which) const;
    QString codecText() const;
    QString formatText() const;
    VolumeSlider* volume() const { return volume_; }
    QWidget* transportRow() const { return transport_; }
    WaveBars* waveBars() const { return bars_; }

    std::vector<QWidget*> liveWidgets() const;
    // How many times the codec and format texts were worked out.
    int textWorks() const { return textWorks_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void followStatus();
    void followDrawer();

    Player& player_;
    StateBox<std::optional<DrawerTab>>& drawer_;
    std::function<void(DrawerTab)> toggle_;

    QWidget* side_ = nullptr;
    QWidget* right_ = nullptr;  // volume, drawer buttons, output picker
    QWidget* transport_ = nullptr;
    QLabel* codec_ = nullptr;
    QLabel* format_ = nullptr;
    WaveBars* bars_ = nullptr;
    VolumeSlider* volume_ = nullptr;
    TransportIcon* lyrics_ = nullptr;
    TransportIcon* info_ = nullptr;
    TransportIcon* shuffle_ = nullptr;
    TransportIcon* previous_ = nullptr;
    GoldPlayButton* play_ = nullptr;
    TransportIcon* next_ = nullptr;
    TransportIcon* repeat_ = nullptr;
    std::optional<PlayerWindowText::Heard> textsFor_;  // what the codec and format texts show
    int textWorks_ = 0;
};

}  // namespace quavel
