/*
 * Turns a transport case into its display text; the Spanish words go through translation, the
 * other names are returned as written.
 */
#include "Records/AudioDevice.h"
#include "Records/Loc.h"

namespace quavel {

std::string transportText(AudioTransport transport) {
    switch (transport) {
    case AudioTransport::fireWire: return "FireWire";
    case AudioTransport::airPlay: return "AirPlay";
    case AudioTransport::bluetooth: return "Bluetooth";
    case AudioTransport::builtIn: return Loc::translate("Integrado");
    case AudioTransport::displayPort: return "DisplayPort";
    case AudioTransport::aggregate: return Loc::translate("Agregado");
    case AudioTransport::hdmi: return "HDMI";
    case AudioTransport::thunderbolt: return "Thunderbolt";
    case AudioTransport::usb: return "USB";
    case AudioTransport::virtualDevice: return "Virtual";
    // Leaves the switch to reach the final return, which also catches a value outside the enum.
    case AudioTransport::other: break;
    }
    return Loc::translate("Otro");
}

}  // namespace quavel
