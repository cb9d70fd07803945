#include "Network/AirPlayRenderer.h"

#include "Records/Loc.h"

namespace quavel {

std::shared_ptr<AirPlayRenderer> AirPlayRenderer::shared() {
    static const std::shared_ptr<AirPlayRenderer> instance = std::make_shared<AirPlayRenderer>();
    return instance;
}

CoreStatus AirPlayRenderer::idle() {
    CoreStatus s;
    s.errorSerial = kAirPlayErrorSerialBase;
    s.output.deviceName = "AirPlay";
    s.output.deviceUID = "airplay";
    return s;
}

void AirPlayRenderer::handle(const CoreCommand& command) {
    if (command.as<CoreCommand::Play>()) {
        // Nothing can carry the sound: say so rather than pretend to play.
        status_.error = Loc::translate("AirPlay no está disponible en este equipo.");
        ++status_.errorSerial;
    } else if (command.as<CoreCommand::Stop>()) {
        shutdown();
    }
}

void AirPlayRenderer::shutdown() {
    status_.index.reset();
    status_.trackID.reset();
    status_.position = 0;
    status_.playing = false;
    status_.paused = false;
}

}  // namespace quavel
