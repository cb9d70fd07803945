#pragma once
// Every edit the DSP rack makes to the current output device's chain. Each
// one copies Player::chain(), changes the copy and hands it back with
// Player::setChain(), which stores it under the device, saves the settings and
// gives the engine the new configuration. Modules are known by id, never by
// position. Holds no widgets and no copy of the chain. Main thread.

#include "Records/DSPSettings.h"
#include "UI/DSP/Binding.h"

namespace quavel {

class Player;

class ChainEditor {
public:
    explicit ChainEditor(Player& player) : player_(player) {}

    DSPChain chain() const;
    Player& player() const { return player_; }

    // The module with that id; a placeholder preamp (fresh id, never stored)
    // when the chain no longer holds it.
    DSPModule module(const Uuid& id) const;
    // Replaces the module with that id; nothing happens when there is none.
    void setModule(const Uuid& id, const DSPModule& value);
    Binding<DSPModule> binding(const Uuid& id);

    void setEnabled(bool on);
    // Swaps the module with its neighbour offset places away; at either end
    // of the list nothing is written. True when the chain changed.
    bool move(const Uuid& id, int offset);
    // Removes every module with that id.
    void remove(const Uuid& id);
    // Appends a new module of that kind and returns it.
    DSPModule add(DSPKind kind);

    static DSPModule placeholder();

private:
    Player& player_;
};

}  // namespace quavel
