#pragma once
// The graphic equaliser's built-in curves, and the one way tower controls
// change the tone: read it from the player, change a field, write the chain.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Player/Tower/TowerDeck.h"
#include "Records/DSPSettings.h"

namespace quavel {

struct TowerPreset {
    int id = 0;                  // index in all()
    std::vector<double> gains;   // dB, 31.25 Hz first

    // The eleven curves, PLANO first and METAL last.
    static const std::vector<TowerPreset>& all();
    // The first preset whose gains are within 0.001 dB of a tone whose two
    // channels hold exactly the same curve.
    static std::optional<int> matching(const TowerTone& tone);
    // Display name; ids past the end name METAL.
    std::string name() const;

    bool operator==(const TowerPreset&) const = default;
};

// The current device's tone, or the flat default when it has none yet.
TowerTone towerTone(const TowerDeck& deck);
// One read-modify-write of the tone: `change` edits a copy, which goes back
// in a copy of the current chain.
void editTowerTone(TowerDeck& deck, const std::function<void(TowerTone&)>& change);

}  // namespace quavel
