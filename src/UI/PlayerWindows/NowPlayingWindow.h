#pragma once
// The now-playing window: the cover blurred over the whole window, the sharp
// cover beside the playback state, title, artist, album line, quality badge,
// verdict chip and an eleven-row information grid; below, the cassette deck
// beside a small transport panel (seek slider with times, level meters,
// previous / play-pause / next, volume).
//
// A published change of the player or the library brings everything up to
// date; the 20 Hz status touches only the live widgets (the times, the seek
// slider and the meters), which paint their own slice of the backdrop, so a
// tick never repaints the window behind them. The slider seeks once, on
// release, and only the track the drag began on. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "UI/Kit/FittedTitle.h"
#include "Records/Track.h"
#include "UI/Kit/SeekDrag.h"
#include "UI/PlayerWindows/CoverBackdrop.h"
#include "UI/PlayerWindows/NowPlayingInfo.h"

class QAbstractButton;
class QGridLayout;
class QLabel;
class QSlider;

namespace quavel {

class ArtworkStore;
class ArtworkView;
class CassetteDeck;
class ConditionLine;
class ElidedLabel;
class FrameClock;
class LevelMeters;
class Library;
class Player;
class QualityBadgeView;
class SectionLabel;
class SymbolButton;
class VerdictChip;
class VolumeSlider;

class NowPlayingWindow : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Library* library = nullptr;    // finds the track's album; none: no album
        ArtworkStore* covers = nullptr;  // null: the shared store
        FrameClock* frames = nullptr;    // the cassette deck's; null: the shared clock
    };

    explicit NowPlayingWindow(Player& player, Parts parts, QWidget* parent = nullptr);

    QString stateText() const;
    QString titleText() const;
    QString artistText() const;
    QString albumText() const;
    // Artist, album line, badges and grid are shown only with a track.
    bool detailsShown() const;
    std::vector<NowPlayingInfo::Row> rows() const { return rows_; }
    QString elapsedText() const;
    QString totalText() const;

    // The title as shown, wrapped into its lines.
    FittedTitle* titleLabel() const { return titleLabel_; }
    QSlider* seekSlider() const { return slider_; }
    VolumeSlider* volume() const { return volume_; }
    LevelMeters* meters() const { return meters_; }
    VerdictChip* chip() const { return chip_; }
    QualityBadgeView* badge() const { return quality_; }
    CassetteDeck* deck() const { return deck_; }
    QAbstractButton* previousButton() const;
    QAbstractButton* playButton() const;
    QAbstractButton* nextButton() const;
    std::string playSymbol() const;
    std::optional<double> scrub() const { return scrub_.position(); }

    // The widgets the per-tick status may repaint.
    std::vector<QWidget*> liveWidgets() const;
    const CoverBackdrop& backdrop() const { return backdrop_; }
    int refreshes() const { return refreshes_; }
    int ticks() const { return ticks_; }

    // Never smaller than this where the screen has room for it.
    static QSize designMinimum() { return {1100, 760}; }
    QSize sizeHint() const override { return {1180, 800}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void build();
    QWidget* buildInfoColumn();
    QWidget* buildPanel();
    void applyPalette();
    void refresh();
    void followStatus();
    void setRows(const std::vector<NowPlayingInfo::Row>& rows);
    // Places the information column beside the cover; see the definition.
    void placeInfo();
    void loadBackdropCover(const std::optional<Track>& track);
    void showBackdropCover(std::optional<QImage> image);
    const QPixmap& backdropPicture();
    // Paints what lies behind `child`: the backdrop and, inside the panel, its tint.
    void paintBehind(QPainter& p, const QWidget* child);
    QPainterPath panelPath() const;
    void scrubTo(int milliseconds);
    void endScrub();

    Player& player_;
    Parts parts_;
    ArtworkStore& covers_;
    CoverBackdrop backdrop_;
    std::string backdropKey_;          // album key the backdrop cover belongs to
    std::optional<QImage> backdropCover_;
    std::string backdropImageKey_;     // names backdropCover_; empty without one
    uint64_t backdropGeneration_ = 0;
    std::optional<std::string> shownPath_;
    bool shownTrack_ = false;
    SeekDrag scrub_;
    std::vector<NowPlayingInfo::Row> rows_;
    QString title_;
    int refreshes_ = 0;
    int ticks_ = 0;

    QWidget* coverFrame_ = nullptr;
    ArtworkView* cover_ = nullptr;
    SectionLabel* state_ = nullptr;
    FittedTitle* titleLabel_ = nullptr;
    QWidget* infoColumn_ = nullptr;
    QWidget* infoSlot_ = nullptr;  // the upper row's place for the column, which it may outgrow downwards
    QLayout* upper_ = nullptr;
    QWidget* details_ = nullptr;
    ElidedLabel* artist_ = nullptr;
    ElidedLabel* album_ = nullptr;
    ConditionLine* condition_ = nullptr;
    QualityBadgeView* quality_ = nullptr;
    VerdictChip* chip_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<std::pair<QLabel*, ElidedLabel*>> gridLabels_;
    CassetteDeck* deck_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* total_ = nullptr;
    LevelMeters* meters_ = nullptr;
    SymbolButton* previous_ = nullptr;
    SymbolButton* play_ = nullptr;
    SymbolButton* next_ = nullptr;
    QLabel* speakerLow_ = nullptr;
    QLabel* speakerHigh_ = nullptr;
    VolumeSlider* volume_ = nullptr;
};

}  // namespace quavel
