/*
 * Holds the built-in equaliser curves, finds the one a tone matches, and gives the tower its
 * access to the tone inside the player's chain. A preset's id doubles as its position in the
 * table: matching returns the id, and the model uses it as an index for stepping.
 */
#include "Player/Tower/TowerPreset.h"

#include <cmath>

#include "Records/Loc.h"

namespace quavel {

const std::vector<TowerPreset>& TowerPreset::all() {
    // Built once, on the first call, so the returned reference stays valid afterwards. A curve
    // inserted here needs an id equal to its position, ten gains and its own case in name.
    static const std::vector<TowerPreset> presets = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {5, 4, 3, 1, -0.5, -1, 0.5, 2.5, 3.5, 4.5}},
        {2, {-1, 2, 4, 5, 3, 0, -1, -1, -1, -1}},
        {3, {3, 2, 1, 2, -2, -2, 0, 1, 2.5, 3.5}},
        {4, {0, 0, 0, 0, 0, 0, -2, -2, -2, -3.5}},
        {5, {5, 4, 1, 0, -2, 2, 1, 1, 4, 5}},
        {6, {5, 4, 1.5, 3, -1, -1, 1.5, -0.5, 2, 3}},
        {7, {-2, -3, -3, 1, 3.5, 3.5, 3, 1.5, 0, -1}},
        {8, {4, 3.5, 3, 1, 1.5, 1.5, 3, 3.5, 3, 1.5}},
        {9, {6, 5, 4, 2.5, 1, 0, 0, 0, 0, 0}},
        {10, {4, 3, 0, -2, -1, 1, 3, 4, 3, 2}},
    };
    return presets;
}

std::optional<int> TowerPreset::matching(const TowerTone& tone) {
    if (tone.left != tone.right) return std::nullopt;
    for (const auto& preset : all()) {
        bool same = true;
        // The tolerance absorbs small rounding differences: 4.9996 matches a gain of 5, while 4.99
        // does not.
        for (size_t i = 0; i < preset.gains.size() && i < tone.left.size() && same; ++i)
            same = std::fabs(preset.gains[i] - tone.left[i]) < 0.001;
        if (same) return preset.id;
    }
    return std::nullopt;
}

std::string TowerPreset::name() const {
    switch (id) {
        case 0: return Loc::translate("PLANO");
        case 1: return "ROCK";
        case 2: return "POP";
        case 3: return "JAZZ";
        case 4: return Loc::translate("CLÁSICA");
        case 5: return Loc::translate("ELECTRÓNICA");
        case 6: return "HIP-HOP";
        case 7: return Loc::translate("VOZ");
        case 8: return Loc::translate("ACÚSTICA");
        case 9: return Loc::translate("GRAVES");
        default: return "METAL";
    }
}

TowerTone towerTone(const TowerDeck& deck) { return deck.chain().tower.value_or(TowerTone{}); }

void editTowerTone(TowerDeck& deck, const std::function<void(TowerTone&)>& change) {
    TowerTone tone = towerTone(deck);
    change(tone);
    // The chain is read after the edit has run, and just its tower field is replaced, so its other
    // settings go back as they were. It is written back even if the edit altered nothing.
    DSPChain chain = deck.chain();
    chain.tower = std::move(tone);
    deck.setChain(std::move(chain));
}

}  // namespace quavel
