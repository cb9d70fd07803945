/*
 * Builds the pre-main amplifier's face and ties its controls to the tower. The selector reads and
 * sets the model's input, the knobs and the two tone keys read and edit the deck's tone, and the
 * wheel works on the player's volume. The controls hold callbacks instead of copies of these
 * values, so refresh() can bring them back in line after a change made elsewhere.
 */
#include "UI/Tower/PreampModule.h"

#include <cmath>

#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "Player/Tower/TowerPreset.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerJack.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerSelector.h"
#include "UI/Tower/TowerText.h"
#include "UI/Tower/TowerVU.h"
#include "UI/Tower/TowerVolumeWheel.h"

namespace quavel {
namespace {

double labelHeight(double size) { return TowerText::measure("A", Silk::style(size)).height(); }

}  // namespace

// Turns a position from 0 to 1 into -10 to 10 dB in steps of 0.5. Position 0.61 gives 4.4, rounded
// to 4, so 2 dB, which toneToKnob() shows as 0.6. The position is not clamped here.
double PreampModule::knobToTone(double v) { return std::round((2 * v - 1) * 20) / 2; }
// The same 41 positions as the tone knobs, but spread over -1 to 1 in steps of 0.05: 0.61 gives
// 0.2.
double PreampModule::knobToBalance(double v) { return std::round((2 * v - 1) * 20) / 20; }

// centreTop is the middle of the knob's top edge, hence the shift by half of its 40 width. The
// label's centre lies 3 plus half a text height below the knob.
TowerKnob* PreampModule::toneKnob(const QString& label, QPointF centreTop, std::function<double()> read,
                                  std::function<void(double)> write) {
    auto* knob = new TowerKnob({std::move(read), std::move(write)}, {40, 0, 270, true, 190}, &rig_.env, this);
    knob->setPos(centreTop - QPointF(20, 0));
    silk(label, 7.5, centreTop + QPointF(0, 40 + 3 + labelHeight(7.5) / 2));
    return knob;
}

PreampModule::PreampModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    // One row, 10 apart, centred: power column 60, selector column 200, meters and tone 410, wheel 150.
    const double x0 = (1000 - (60 + 10 + 200 + 10 + 410 + 10 + 150)) / 2;
    // The columns and gaps add up to 850, so x0 is 75 and the row ends at 925. Columns are centred
    // on mid one by one, as their heights differ.
    const double mid = kHeight / 2;

    // Power key over the phones socket.
    const double keyBlock = 26 + 4 + labelHeight(8.5);
    const double jackBlock = 24 + 3 + labelHeight(7.5);
    double y = mid - (keyBlock + 14 + jackBlock) / 2;
    // The key, the socket and the label share the centre line x0 + 30: 10 + 40 / 2 and 18 + 24 / 2
    // both give 30.
    powerKey({x0 + 10, y}, 40, 26);
    y += keyBlock + 14;
    (new TowerJack(24, this))->setPos(x0 + 18, y);
    silk("PHONES", 7.5, {x0 + 30, y + 24 + 3 + labelHeight(7.5) / 2});

    // Input selector.
    const double sx = x0 + 70;
    const double selH = 58 + 44, selW = 58 + 96;
    y = mid - (selH + labelHeight(8.5)) / 2;
    // The position in this list is the number exchanged with the model, from 0 for PHONO to 6 for
    // NETWORK. Reordering the names alone would select the wrong inputs.
    selector_ = new TowerSelector({"PHONO", "CD", "TUNER", "TAPE", "AUX", "DAC", "NETWORK"},
                                  {[this] { return int(rig_.model.input()); },
                                   [this](int i) { rig_.model.selectInput(i, rig_.deck); }},
                                  58, 250, 7.5, &rig_.env, this);
    selector_->setPos(sx + (200 - selW) / 2, y);
    silk("INPUT SELECTOR", 8.5, {sx + 100, y + selH + labelHeight(8.5) / 2});

    // Meters over the tone knobs and keys.
    const double mx = sx + 210;
    const double keyH = 22 + 4 + labelHeight(8.5);
    const double knobH = 40 + 3 + labelHeight(7.5);
    // The knobs and keys hang from one top line, so the taller of the two decides the block's
    // height.
    const double blockH = 116 + 8 + std::max(keyH, knobH);
    y = mid - blockH / 2;
    for (int ch = 0; ch < 2; ++ch) {
        meters_[ch] = new TowerVU(&rig_.live.vu, ch, theme, QStringLiteral("VU"), {200, 116}, this);
        meters_[ch]->setPos(mx + ch * 210, y);
    }
    const double ky = y + 116 + 8;
    const double rowW = 40 * 3 + 42 * 2 + 22 * 4;
    // Three knobs, two keys and four gaps of 22 make 292, so the row starts 59 into the 410
    // column. The steps below are control width plus gap: 62 for a knob, 64 for a key.
    double kx = mx + (410 - rowW) / 2;
    // Captured by value in the read callbacks, because these outlive the constructor and a
    // reference to this local would dangle.
    const auto tone = [this] { return towerTone(rig_.deck); };
    knobs_[0] = toneKnob("BASS", {kx + 20, ky}, [tone] { return toneToKnob(tone().bass); },
                         [this](double v) { editTowerTone(rig_.deck, [v](TowerTone& t) { t.bass = knobToTone(v); }); });
    kx += 62;
    knobs_[1] = toneKnob("TREBLE", {kx + 20, ky}, [tone] { return toneToKnob(tone().treble); }, [this](double v) {
        editTowerTone(rig_.deck, [v](TowerTone& t) { t.treble = knobToTone(v); });
    });
    kx += 62;
    knobs_[2] = toneKnob("BALANCE", {kx + 20, ky}, [tone] { return balanceToKnob(tone().balance); }, [this](double v) {
        editTowerTone(rig_.deck, [v](TowerTone& t) { t.balance = knobToBalance(v); });
    });
    kx += 62;
    // Places a key at kx and moves kx on, so the order of the calls is the order on the face. The
    // action copies flip, which must outlive this call.
    const auto key = [&](const QString& face, const QString& label, std::function<void(TowerTone&)> flip) {
        TowerButton::Spec spec;
        spec.text = face;
        spec.label = label;
        spec.width = 42;
        spec.height = 22;
        spec.lamp = false;
        spec.lampColor = Alu::amber();
        spec.action = [this, flip] { editTowerTone(rig_.deck, flip); };
        auto* button = new TowerButton(spec, &rig_.env, this);
        button->setPos(kx, ky);
        kx += 64;
        return button;
    };
    // The flip works on the tone passed to the edit, not on the lamp, so a lamp that is out of
    // date cannot reverse its meaning.
    loud_ = key("LOUD", "LOUDNESS", [](TowerTone& t) { t.loudness = !t.loudness; });
    direct_ = key("DIR", "DIRECT", [](TowerTone& t) { t.direct = !t.direct; });

    // Volume wheel.
    wheel_ = new TowerVolumeWheel(rig_.player.vol(), &rig_.env, this);
    wheel_->setPos(mx + 420, mid - TowerVolumeWheel::height() / 2);

    const QString plate = QStringLiteral("QUAVEL  PRE-MAIN AMPLIFIER");
    const QSizeF plateSize = TowerText::measure(plate, Silk::style(8));
    silk(plate, 8, {22 + 26 + plateSize.width() / 2, kHeight - 6 - plateSize.height() / 2});
    follow();
}

void PreampModule::setTheme(VUTheme theme) {
    for (TowerVU* vu : meters_) vu->setTheme(theme);
}

void PreampModule::refresh() {
    // One reading of the tone serves both lamps, so they show the same state.
    const TowerTone tone = towerTone(rig_.deck);
    selector_->sync();
    for (TowerKnob* knob : knobs_) knob->sync();
    loud_->setLamp(tone.loudness);
    direct_->setLamp(tone.direct);
    wheel_->sync();
}

}  // namespace quavel
