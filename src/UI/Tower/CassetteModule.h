#pragma once
// The cassette deck: one playlist as the "tape". Its window shows the tape
// turning (reels driven by the live position on the frame clock while the
// window is shown), a four-digit counter, the VU pair, four lamp switches
// that change only their lamps, RECORD (a half-second lamp), PLAY, REWIND
// and FAST FWD (8 s steps, repeating while held), STOP and PAUSE; the keys
// act only while the tape owns the queue.

#include <array>
#include <memory>
#include <optional>

#include "Engine/Visuals/ReelMotion.h"
#include "Records/EngineTypes.h"
#include "Records/Uuid.h"
#include "UI/Tower/TowerUnit.h"

namespace quavel {

class FrameTicker;

class CounterText;
class TowerButton;
class TowerLamp;
class TowerPopover;
class TowerRepeatButton;
class TowerTapeFace;
class TowerTapePicker;
class TowerVU;
enum class VUTheme;

class CassetteModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 218;

    CassetteModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent = nullptr);
    ~CassetteModule() override;

    // The seek target of a wind by d seconds, or none when nothing is to be done.
    static std::optional<double> windTarget(bool tapeOwns, const CoreStatus& status, double d);
    // The counter's text: whole seconds while the tape plays, else 0, held at 9999.
    static QString counter(bool tapeOwns, const CoreStatus& status);

    void skip(double seconds);
    // One step of a held REWIND or FAST FWD: a repeat winds on from the target
    // of the step before, which the published position has not reached yet.
    void wind(double seconds, bool repeat);
    void setTheme(VUTheme theme);
    // The reels turn on the frame clock while started (the window is shown);
    // standing still they leave it until the player or the tower changes.
    void startReels();
    void stopReels();
    bool reelsRunning() const;
    bool reelsOnClock() const;
    void stepReels(double now);

    void refresh() override;

    TowerButton* key(const QString& label) const;
    TowerTapeFace* face() const { return face_; }
    TowerTapePicker* picker() const { return picker_; }
    QString shownCounter() const;
    const std::array<TowerLamp*, 4>& switches() const { return switchLamps_; }
    // Clicks the lamp switch i (NOISE RED., TYPE I, TYPE II, TYPE IV / METAL).
    void clickSwitch(int i);
    // How many times the tape's label texts were made (its playlist looked up).
    int labelBuilds() const { return labelBuilds_; }

private:
    bool tapeOwns() const;
    void showFace(const ReelMotion::Frame& frame);

    std::array<TowerVU*, 2> meters_{};
    std::array<TowerLamp*, 4> switchLamps_{};
    std::vector<QGraphicsItem*> keys_;
    TowerTapeFace* face_ = nullptr;
    CounterText* counter_ = nullptr;
    std::unique_ptr<TowerPopover> popover_;
    TowerTapePicker* picker_ = nullptr;
    TowerRepeatButton* rewind_ = nullptr;
    TowerRepeatButton* fastForward_ = nullptr;
    std::optional<double> lastWind_;  // the target of the last wind step
    ReelMotion motion_;
    ReelMotion::Frame lastFrame_;
    // The label's texts are made again only when what they are made of changed.
    struct LabelKey {
        std::optional<Uuid> list;
        int64_t revision = 0;
        bool owns = false;
        std::optional<int> index;
        std::optional<int64_t> trackID;
        std::string language;
        bool operator==(const LabelKey&) const = default;
    };
    std::optional<LabelKey> labelKey_;
    QString labelArtist_, labelTitle_;
    bool labelLoaded_ = false;
    int labelBuilds_ = 0;
    FrameTicker* reels_;
};

}  // namespace quavel
