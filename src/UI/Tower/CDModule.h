#pragma once
// The CD player: one library album as the "disc". Its tray opens the album
// chooser; PLAY makes the disc the player's queue; the other keys act only
// while the disc owns the queue. The amber display shows NO DISC, the
// disc's summary, or the track, time and format while the disc plays.

#include <array>
#include <memory>
#include <optional>

#include "Records/Album.h"
#include "Records/EngineTypes.h"
#include "Records/Track.h"
#include "UI/Tower/TowerUnit.h"

namespace quavel {


class CDText;
class CDTray;
class TowerAlbumPicker;
class TowerButton;
class TowerPopover;
class TowerTransportButton;

class CDModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 118;

    struct Display {
        enum class Layout { noDisc, active, summary } layout = Layout::noDisc;
        QString line1, line2, line3;
        bool operator==(const Display&) const = default;
    };
    // What the display shows for the disc's tracks and title (none: no disc).
    static Display display(const std::optional<std::vector<Track>>& disc, const QString& title, bool active,
                           const CoreStatus& status);

    explicit CDModule(TowerRig rig, QGraphicsItem* parent = nullptr);
    ~CDModule() override;

    void refresh() override;

    TowerButton* key(const QString& label) const;
    TowerAlbumPicker* picker() const;
    const Display& shownDisplay() const;

private:
    std::optional<Album> disc() const;

    CDTray* tray_ = nullptr;
    CDText* text_ = nullptr;
    std::vector<TowerButton*> keys_;
    std::unique_ptr<TowerPopover> popover_;
    TowerAlbumPicker* picker_ = nullptr;
};

}  // namespace quavel
