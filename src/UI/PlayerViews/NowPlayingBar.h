#pragma once
// The strip along the foot of the main window. Left: the cover (opens the
// full player), title, artist — album and, while a source plays, its quality
// badge and the output rate (opens the signal path). Centre: shuffle, back
// 15 s, previous, play/pause, next, forward 15 s and repeat; the time slider
// between elapsed and total time; the waveform seek bar. Right: the lyrics and
// artist/album panes of the information drawer, the mini player, the VU
// drawer, the level meters and the volume.
//
// The widgets are made once. A published change of the player updates their
// contents; the 20 Hz status touches only the live widgets (times, slider,
// waveform, meters, and a button or badge whose state changed). The time
// slider and the waveform seek once, on release; a drag that outlives its
// track is dropped. Main thread.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/AppNav.h"
#include "Records/DrawerTab.h"
#include "Records/EngineTypes.h"
#include "UI/Kit/SeekDrag.h"
#include "UI/Kit/StateBox.h"

class QLabel;
class QSlider;
class QToolButton;

namespace quavel {

class ArtworkStore;
class ArtworkView;
class BarPlayButton;
class FormatBadge;
class LevelMeters;
class Player;
class QualityBadgeView;
class Settings;
class VolumeSlider;
class WaveformBar;
class WaveformStore;

class NowPlayingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 330;
    // The track column gives the transport room down to this width, its texts cut with "…".
    static constexpr int kTrackLeast = 200;
    static constexpr int kCentreMaxWidth = 620;
    static constexpr int kToolsWidth = 390;
    static constexpr int kSpacing = 18;
    static constexpr int kHeight = 130;

    // The main window's state the bar reads and writes.
    struct Host {
        StateBox<bool>* showInspector = nullptr;
        StateBox<InspectorTab>* inspectorTab = nullptr;
        StateBox<std::optional<DrawerTab>>* drawer = nullptr;
        // Holds "showVU", the VU drawer's switch; null: Settings::shared().
        Settings* settings = nullptr;
        // Opens (or brings forward) a window by its identifier.
        std::function<void(const std::string& id)> openWindow;
    };

    enum class Control { cover, badge, shuffle, back15, previous, playPause, next, forward15, repeat,
                         lyrics, info, mini, vu };

    // waveforms, covers: the stores to use; the shared ones when null.
    NowPlayingBar(Player& player, Host host, QWidget* parent = nullptr, WaveformStore* waveforms = nullptr,
                  ArtworkStore* covers = nullptr);

    QWidget* control(Control which) const;
    // The symbol a button shows ("play.fill", "repeat.1", …) and whether it
    // is drawn as on (the gradient or the accent).
    std::string symbol(Control which) const;
    bool isOn(Control which) const;

    QString titleText() const;
    QString subtitleText() const;
    QString elapsedText() const;
    QString totalText() const;
    // The source badge while shown: the quality plate's detail (or the lossy
    // codec) and the rate text; empty while hidden.
    QString badgeText() const;
    QString rateText() const;
    QColor rateColor() const;
    bool badgeShown() const;

    QSlider* timeSlider() const { return slider_; }
    WaveformBar* waveform() const { return waveform_; }
    LevelMeters* meters() const { return meters_; }
    VolumeSlider* volume() const { return volume_; }
    // The dragged position while the time slider is held.
    std::optional<double> scrub() const { return scrub_.position(); }

    // The widgets the per-tick status may repaint: the times, the slider, the
    // waveform and the meters. Everything else repaints only on published changes.
    std::vector<QWidget*> liveWidgets() const;

    // How often the whole bar was brought up to date, and how often only its live widgets.
    int refreshes() const { return refreshes_; }
    int ticks() const { return ticks_; }

    QSize sizeHint() const override { return {1100, kHeight}; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Button {
        QToolButton* button = nullptr;
        std::string symbol;
        QColor color;
        bool gradient = false;
    };

    void build();
    // The tool column's width: kToolsWidth, or what its controls need where the
    // desktop's buttons are wider.
    int toolsWidth() const;
    QWidget* buildTrackColumn();
    QWidget* buildCentreColumn();
    QWidget* buildToolColumn();
    QToolButton* makeButton(Control which, int iconSize);
    void setSymbol(Control which, const std::string& symbol, const QColor& color, bool gradient = false);
    void applyPalette();
    // Everything from the player's published values.
    void refresh();
    // The live widgets from the per-tick status.
    void followStatus();
    void followBadge(const CoreStatus& status);
    // Sets a one-line label's text, cut with an ellipsis to the track column.
    void setLine(QLabel* label, const std::string& text);
    void followDrawer();
    void scrubTo(int milliseconds);
    void endScrub();
    void toggleDrawer(DrawerTab tab);
    void open(const char* window) const;

    Player& player_;
    Host host_;
    Settings& settings_;
    WaveformStore& waveforms_;
    std::optional<std::string> shownPath_;
    bool shownTrack_ = false;
    SeekDrag scrub_;
    // What the source badge was last made from.
    struct BadgeKey {
        bool shown = false;
        std::optional<SourceFormat> source;
        double deviceRate = 0;
        bool exclusive = false;
        bool operator==(const BadgeKey&) const = default;
    } badgeKey_;
    bool badgeStale_ = true;
    // What a status tick last set, besides the slider and the waveform: a
    // tick sets again only what changed.
    struct TickKey {
        std::optional<std::string> loading;
        double elapsed = -1, total = -1;  // the whole seconds shown
        bool statusPlaying = false, playing = false;
        bool operator==(const TickKey&) const = default;
    };
    std::optional<TickKey> tickKey_;  // none: set everything at the next tick
    int trackWidth_ = kTrackWidth;  // the track column's width as laid out
    int refreshes_ = 0;
    int ticks_ = 0;

    QWidget* track_ = nullptr;
    QWidget* centre_ = nullptr;
    QWidget* tools_ = nullptr;
    ArtworkView* cover_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* badge_ = nullptr;
    QualityBadgeView* quality_ = nullptr;
    FormatBadge* lossy_ = nullptr;
    QLabel* arrow_ = nullptr;
    FormatBadge* rate_ = nullptr;
    BarPlayButton* play_ = nullptr;
    std::array<Button, 13> buttons_{};
    QLabel* elapsed_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* total_ = nullptr;
    WaveformBar* waveform_ = nullptr;
    LevelMeters* meters_ = nullptr;
    QLabel* speaker_ = nullptr;
    VolumeSlider* volume_ = nullptr;
};

}  // namespace quavel
