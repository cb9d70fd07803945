// Display texts of the DSP settings.
#include <cmath>
#include <cstdio>
#include <string>

#include "Records/DSPSettings.h"
#include "Records/Loc.h"

namespace quavel {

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

namespace {
template <class... Args>
std::string formatted(const char* format, Args... args) {
    int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(size));
    // Negative numbers are written with the minus sign U+2212, as everywhere in the interface.
    for (size_t at = out.find('-'); at != std::string::npos; at = out.find('-', at + 3)) out.replace(at, 1, "\u2212");
    return out;
}
}  // namespace

std::string DSPModule::summary() const {
    switch (kind) {
    case DSPKind::preamp: return formatted("%+.1f dB", gainDB);
    case DSPKind::eq: {
        int effective = 0;
        for (const EQBand& b : bands) effective += b.isEffective() ? 1 : 0;
        return Loc::plural(effective, "%@ banda activa", "%@ bandas activas", {std::to_string(effective)});
    }
    case DSPKind::balance:
        if (balance == 0) return Loc::translate("Centro");
        return formatted("%s %.0f %%", balance < 0 ? "I" : "D", std::abs(balance) * 100);
    case DSPKind::crossfeed: return formatted("%.0f Hz \u00B7 %.0f dB", crossfeedHz, crossfeedDB);
    case DSPKind::polarity:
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
