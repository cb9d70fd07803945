#pragma once
// The small value types of the hi-fi tower's state.

#include <array>

namespace quavel {

// Positions of the pre-amplifier's input selector, in selector order.
enum class TowerInput { phono = 0, cd = 1, tuner = 2, tape = 3, aux = 4, dac = 5, network = 6 };

inline constexpr std::array<TowerInput, 7> kTowerInputs = {TowerInput::phono, TowerInput::cd,  TowerInput::tuner,
                                                           TowerInput::tape,  TowerInput::aux, TowerInput::dac,
                                                           TowerInput::network};

// An index outside the selector falls back to NETWORK.
inline TowerInput towerInput(long long index) {
    return index >= 0 && index <= 6 ? static_cast<TowerInput>(index) : TowerInput::network;
}

// Which tower source the player's queue came from.
enum class TowerOwner { cd, tape, other };

// What the graphic equaliser's display shows.
enum class TowerEQDisplay { spectrum, curve };

}  // namespace quavel
