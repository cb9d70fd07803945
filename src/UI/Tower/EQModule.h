#pragma once
// The ten-band stereo graphic equaliser: the amber display (spectrum or the
// tone's response curve, with a header), the key column (EQ, PK, DISP, MEM,
// FLAT, LINK and the preset arrows) and two banks of ten ±12 dB faders.
// Every fader step is one tone edit; with LINK the other channel's band
// takes the same value.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Player/Tower/TowerTypes.h"
#include "Records/DSPSettings.h"

#include "UI/Tower/TowerUnit.h"

namespace quavel {

class AmberEQCurve;
class AmberSpectrum;
class TowerButton;
class TowerFader;
class TowerGlass;
class EQHeader;

class EQModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 330;

    EQModule(TowerRig rig, QGraphicsItem* parent = nullptr);

    // A band's gain as the fader shows it; a list shorter than ten reads 0.
    static double bandGain(const std::vector<double>& gains, int band);
    // The tone after fader (channel, band) moved to v, with or without LINK.
    static TowerTone withBand(TowerTone tone, int channel, int band, double v, bool link);

    struct Header {
        QString title;
        QString preset;  // empty: none
        QString flash;   // empty: none
        bool eqOff = false;
        bool operator==(const Header&) const = default;
    };
    static Header header(const TowerTone& tone, TowerEQDisplay display, const std::optional<std::string>& flash);

    void refresh() override;

    TowerFader* fader(int channel, int band) const { return faders_[channel][band]; }
    TowerButton* key(const QString& face) const;
    TowerGlass* display() const { return glass_; }
    bool showsCurve() const;
    Header shownHeader() const;
    // Where the header line stands on the display, in the glass's coordinates.
    QRectF headerRect() const;

private:
    void refreshSpectrum();

    std::array<std::array<TowerFader*, 10>, 2> faders_{};
    std::vector<TowerButton*> keys_;
    TowerGlass* glass_ = nullptr;
    AmberSpectrum* spectrum_ = nullptr;
    AmberEQCurve* curve_ = nullptr;
    EQHeader* header_ = nullptr;
};

}  // namespace quavel
