// Display texts of the DSP settings.
#include <cmath>
#include <string>

#include "Records/DSPSettings.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel {

// The switch has no default label, which lets compilers that check enum switches point out a new
// type without a text. A value outside the enum gives an empty string.
std::string label(EQFilterType type) {
    switch (type) {
    case EQFilterType::peak: return Loc::translate("Campana");
    case EQFilterType::lowShelf: return Loc::translate("Shelf graves");
    case EQFilterType::highShelf: return Loc::translate("Shelf agudos");
    case EQFilterType::lowPass: return Loc::translate("Paso bajo");
    case EQFilterType::highPass: return Loc::translate("Paso alto");
    }
    return {};
}

std::string label(DSPKind kind) {
    switch (kind) {
    case DSPKind::preamp: return Loc::translate("Preamplificador");
    case DSPKind::eq: return Loc::translate("EQ paramétrico");
    case DSPKind::balance: return Loc::translate("Balance");
    case DSPKind::crossfeed: return "Crossfeed";
    case DSPKind::polarity: return Loc::translate("Inversión de polaridad");
    case DSPKind::mono: return "Mono";
    case DSPKind::convolution: return Loc::translate("Convolución (corrección de sala)");
    }
    return {};
}

// Reads only the fields of the module's own kind and ignores the enabled switch, so a module that
// is switched off still describes its setting.
std::string DSPModule::summary() const {
    switch (kind) {
    // The plus flag shows the sign of a boost as well as of a cut: 3 reads "+3.0 dB".
    case DSPKind::preamp: return FormatText::numbers("%+.1f dB", {gainDB});
    case DSPKind::eq: {
        // Uses the same test as activeModules(), so the count covers the bands that act, not those
        // that exist: a new EQ with its five flat bands counts 0.
        int effective = 0;
        for (const EQBand& b : bands) effective += b.isEffective() ? 1 : 0;
        return Loc::plural(effective, "%@ banda activa", "%@ bandas activas", {std::to_string(effective)});
    }
    case DSPKind::balance:
        if (balance == 0) return Loc::translate("Centro");
        // The letter carries the side, so the number is printed without its sign: -0.25 gives "I
        // 25 %" and 0.25 gives "D 25 %". Zero has already returned above, which leaves "D" for
        // positive values only.
        return std::string(balance < 0 ? "I " : "D ") + FormatText::numbers("%.0f %%", {std::abs(balance) * 100});
    case DSPKind::crossfeed: return FormatText::numbers("%.0f Hz \u00B7 %.0f dB", {crossfeedHz, crossfeedDB});
    case DSPKind::polarity:
        // Both channels must be tested first, or the test for the left one alone would answer for
        // them.
        if (invertLeft && invertRight) return Loc::translate("Ambos canales");
        if (invertLeft) return Loc::translate("Izquierdo");
        if (invertRight) return Loc::translate("Derecho");
        return Loc::translate("Ninguno");  // never active; only its rack card shows this
    case DSPKind::mono: return "L+R";
    case DSPKind::convolution: return irName ? *irName : Loc::translate("Sin filtro");
    }
    return {};
}

}  // namespace quavel
