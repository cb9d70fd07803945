#pragma once
// The hi-fi tower window's content: the seven units stacked on a wooden
// cabinet on a 1080 × 1556 design canvas, scaled to the window. It owns the
// tower model and the tower's own meters, attaches the meters while shown
// and detaches them when hidden or closed (so a hidden tower draws and
// steps nothing), keeps the queue owner and the input selector in step with
// the player, and offers the VU colour in its context menu. Main thread.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Player/Tower/PlayerTowerDeck.h"
#include "Records/Uuid.h"
#include "UI/Meters/VUTheme.h"

class QGraphicsScene;

namespace quavel {

class CDModule;
class CassetteModule;
class DACModule;
class EQModule;
class FrameClock;
class LevelTap;
class Library;
class Player;
class PlaylistStore;
class PowerModule;
class PreampModule;
class Settings;
class StreamerModule;
class TowerCanvas;
class TowerEnvironment;
class TowerModel;
class TowerTimers;
struct TowerLive;

class HiFiTowerView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDesignWidth = 1080;
    static constexpr double kDesignHeight = 1556;

    struct Parts {
        Player& player;
        const Library& library;
        PlaylistStore& playlists;
        Settings& settings;
        std::shared_ptr<TowerTimers> timers;  // null: the event loop's
        FrameClock* clock = nullptr;          // null: the shared ones
        LevelTap* tap = nullptr;
        // Opens another window of the program by its id (the streamer's LIBRARY key).
        std::function<void(const std::string&)> openWindow;
    };

    explicit HiFiTowerView(Parts parts, QWidget* parent = nullptr);
    ~HiFiTowerView() override;

    // The tops of the seven units and the cabinet on the design canvas.
    static std::vector<double> unitTops();
    // The stored theme (TowerViewKeys::vuTheme).
    VUTheme vuTheme() const;
    void setVUTheme(VUTheme theme);

    // The window as the program opens it: its canvas drawn in slices and the
    // units' brushed faces drawn off the main thread, so that opening never
    // holds the main thread for more than a frame or two.
    void openInSlices();

    TowerModel& model() { return *model_; }
    TowerLive& live() { return *live_; }
    TowerCanvas& canvas() { return *canvas_; }
    QGraphicsScene& scene() { return *scene_; }
    TowerEnvironment& environment() { return *env_; }
    PreampModule& preamp() { return *preamp_; }
    EQModule& equaliser() { return *eq_; }
    DACModule& converter() { return *dac_; }
    PowerModule& power() { return *power_; }
    StreamerModule& streamer() { return *streamer_; }
    CDModule& cd() { return *cd_; }
    CassetteModule& cassette() { return *cassette_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void attach();
    void playerChanged();
    void modelChanged();

    Parts parts_;
    PlayerTowerDeck deck_;
    std::unique_ptr<TowerEnvironment> env_;
    std::unique_ptr<TowerModel> model_;
    std::unique_ptr<TowerLive> live_;
    QGraphicsScene* scene_ = nullptr;
    TowerCanvas* canvas_ = nullptr;
    StreamerModule* streamer_ = nullptr;
    CDModule* cd_ = nullptr;
    CassetteModule* cassette_ = nullptr;
    PreampModule* preamp_ = nullptr;
    EQModule* eq_ = nullptr;
    DACModule* dac_ = nullptr;
    PowerModule* power_ = nullptr;
    std::vector<long long> queueIDs_;
    bool wasPlaying_ = false;
    std::optional<std::string> cdAlbum_;
    std::optional<Uuid> tapeList_;
    int pictureRoomBefore_ = 0;  // the picture cache's room before the window's own, in KiB
};

}  // namespace quavel
