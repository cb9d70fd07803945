/*
 * Builds new DSP modules and the default chain, and decides which parts of a chain change the
 * sound. The decision climbs from band to module to chain, and a switch that is off at one level
 * hides whatever lies below it.
 */
#include "Records/DSPSettings.h"

#include <algorithm>
#include <cmath>

namespace quavel {

namespace {
// Gains and balances this close to zero count as off.
constexpr double kNeutral = 0.001;
}  // namespace

bool usesGain(EQFilterType type) {
    return type == EQFilterType::peak || type == EQFilterType::lowShelf || type == EQFilterType::highShelf;
}

// A pass filter counts whatever its gain, as it shapes the sound without one. A peak at -3 dB
// counts, one at exactly 0.001 dB does not.
bool EQBand::isEffective() const {
    return enabled && (!usesGain(type) || std::abs(gainDB) > kNeutral);
}

DSPModule DSPModule::make(DSPKind kind) {
    DSPModule m;
    m.kind = kind;
    if (kind == DSPKind::eq) {
        struct Shape { EQFilterType type; double frequency; double q; };
        static constexpr Shape shapes[] = {
            {EQFilterType::lowShelf, 80, 0.707},
            {EQFilterType::peak, 250, 1.0},
            {EQFilterType::peak, 1000, 1.0},
            {EQFilterType::peak, 4000, 1.0},
            {EQFilterType::highShelf, 10000, 0.707},
        };
        for (const Shape& s : shapes) {
            // Constructed inside the loop so that each band draws its own random id; the gain
            // stays at 0, so a new EQ does nothing until a band is moved.
            EQBand band;
            band.type = s.type;
            band.frequency = s.frequency;
            band.q = s.q;
            m.bands.push_back(band);
        }
    }
    return m;
}

DSPChain DSPChain::defaultChain() {
    // One value for the whole run: the rack binds its cards and bands by id,
    // so a device without a chain of its own must read the same ids each time.
    static const DSPChain chain = [] {
        DSPChain c;
        c.modules.push_back(DSPModule::make(DSPKind::preamp));
        DSPModule eq = DSPModule::make(DSPKind::eq);
        eq.enabled = false;
        c.modules.push_back(std::move(eq));
        return c;
    }();
    return chain;
}

namespace {
// Judges the settings alone; activeModules() checks the module's own switch. Crossfeed and mono
// have no neutral setting, so they count whenever they are switched on.
bool acts(const DSPModule& m) {
    switch (m.kind) {
    case DSPKind::preamp: return std::abs(m.gainDB) > kNeutral;
    case DSPKind::eq:
        return std::any_of(m.bands.begin(), m.bands.end(), [](const EQBand& b) { return b.isEffective(); });
    case DSPKind::balance: return std::abs(m.balance) > kNeutral;
    case DSPKind::crossfeed: return true;
    case DSPKind::polarity: return m.invertLeft || m.invertRight;
    case DSPKind::mono: return true;
    case DSPKind::convolution: return m.irFile.has_value();
    }
    return false;
}
}  // namespace

std::vector<DSPModule> DSPChain::activeModules() const {
    std::vector<DSPModule> out;
    if (!enabled) return out;
    for (const DSPModule& m : modules)
        if (m.enabled && acts(m)) out.push_back(m);
    return out;
}

// Takes the largest single gain, not a sum: bands at +3, +6 and -4 dB give 6. Starting from 0
// makes a chain of cuts alone give 0.
double DSPChain::maxEQBoostDB() const {
    double boost = 0;
    for (const DSPModule& m : modules) {
        if (m.kind != DSPKind::eq || !m.enabled) continue;
        for (const EQBand& b : m.bands)
            if (b.enabled && usesGain(b.type)) boost = std::max(boost, b.gainDB);
    }
    return boost;
}

}  // namespace quavel
