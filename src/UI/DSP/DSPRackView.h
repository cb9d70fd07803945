#pragma once
// The inspector's DSP tab: the chain of the current output device. From the
// top: the device's name, the chain's master switch, the combined EQ curve
// while the chain holds an EQ module, one card per module in processing
// order, a menu that appends a module of any kind, and a note on latency.
// The rack keeps no copy of the chain: it reads Player::chain() whenever the
// player changes and writes every edit straight back (ChainEditor). The only
// state of its own is which cards are open. Main thread.

#include <QScrollArea>

#include <map>
#include <set>

#include "UI/DSP/ChainEditor.h"
#include "UI/DSP/ConvolutionEditor.h"

class QLabel;
class QToolButton;
class QMenu;
class QVBoxLayout;

namespace quavel {

class EQCurve;
class ModuleCard;
class Player;
class RackSwitch;

class DSPRackView : public QScrollArea {
    Q_OBJECT
public:
    DSPRackView(Player& player, ConvolutionEditor::Sources sources = {}, QWidget* parent = nullptr);

    // Shows the chain as it is now (the player's changed() calls it).
    void refresh();

    ChainEditor& editor() { return editor_; }
    const std::set<Uuid>& expanded() const { return expanded_; }
    // Appends a module of that kind and opens its card.
    void addModule(DSPKind kind);
    // The rate the curve is drawn for: the output's stream rate, else 96 kHz.
    double curveRate() const;

    QLabel* deviceLabel() const { return device_; }
    RackSwitch* masterSwitch() const { return master_; }
    EQCurve* curve() const { return curve_; }
    QMenu* addMenu() const { return addMenu_; }
    // The cards in chain order.
    std::vector<ModuleCard*> cards() const;
    ModuleCard* card(const Uuid& id) const;

private:
    Player& player_;
    ChainEditor editor_;
    ConvolutionEditor::Sources sources_;
    std::set<Uuid> expanded_;
    std::map<Uuid, ModuleCard*> cards_;
    std::vector<Uuid> order_;
    QLabel* device_;
    RackSwitch* master_;
    EQCurve* curve_;
    QVBoxLayout* cardColumn_;
    QToolButton* add_;
    QMenu* addMenu_;
};

}  // namespace quavel
