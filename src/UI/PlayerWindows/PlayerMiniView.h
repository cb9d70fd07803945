#pragma once
// The mini player: a brushed-metal face with the cover, title, artist and
// album, the codec and format tags and the verdict lamp, the gold seek bar,
// previous / play-pause / next and the volume, beside the cassette deck; a
// gear at the top right opens the settings. Always dark, fixed in size.
//
// A published change of the player brings the face up to date; the 20 Hz
// status moves only the seek bar, whose parts fill their own background, so
// a tick never repaints the metal. Main thread.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace quavel {

class ArtworkStore;
class ArtworkView;
class CassetteDeck;
class ConditionLine;
class ElidedLabel;
class FrameClock;
class GoldPlayButton;
class GoldSeekBar;
class GoldTag;
class Player;
class SymbolButton;
class TransportIcon;
class VerdictLight;
class VolumeSlider;

class PlayerMiniView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1120;
    // The whole face: on a desktop whose title bar is the window manager's,
    // the strip the face keeps for a hidden title bar is part of the window.
    static constexpr int kHeight = 384;

    struct Parts {
        // Opens (or brings forward) a window by its identifier ("settings").
        std::function<void(const std::string& id)> openWindow;
        ArtworkStore* covers = nullptr;  // null: the shared store
        FrameClock* frames = nullptr;    // the cassette deck's; null: the shared clock
    };

    explicit PlayerMiniView(Player& player, Parts parts, QWidget* parent = nullptr);

    // The face's picture: "metal-steel", else "metal-dark", else none (null).
    static QImage chooseSteel(const std::function<QImage(const QString& name)>& lookup);
    // chooseSteel over the program's resources, chosen once for the process.
    static const QImage& steel();

    QString titleText() const;
    QString artistText() const;
    QString albumText() const;
    QStringList codecTag() const;
    QStringList formatTag() const;
    // The pixel size the title is drawn at (shrunk for a long title).
    int titleSize() const;
    VerdictLight* verdict() const { return verdict_; }
    GoldSeekBar* seekBar() const { return seek_; }
    VolumeSlider* volume() const { return volume_; }
    CassetteDeck* deck() const { return deck_; }
    QAbstractButton* previousButton() const;
    QAbstractButton* playButton() const;
    QAbstractButton* nextButton() const;
    QAbstractButton* gearButton() const;

    // The widgets the per-tick status may repaint.
    std::vector<QWidget*> liveWidgets() const;
    int refreshes() const { return refreshes_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildHeader();
    QWidget* buildPanel();
    void refresh();

    Player& player_;
    Parts parts_;
    QPixmap face_;
    int refreshes_ = 0;

    CassetteDeck* deck_ = nullptr;
    ArtworkView* cover_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* artist_ = nullptr;
    ElidedLabel* album_ = nullptr;
    ConditionLine* condition_ = nullptr;
    GoldTag* codec_ = nullptr;
    GoldTag* format_ = nullptr;
    VerdictLight* verdict_ = nullptr;
    GoldSeekBar* seek_ = nullptr;
    TransportIcon* previous_ = nullptr;
    GoldPlayButton* play_ = nullptr;
    TransportIcon* next_ = nullptr;
    VolumeSlider* volume_ = nullptr;
    QAbstractButton* gear_ = nullptr;
};

}  // namespace quavel
