#include "App/SecondLaunch.h"

#include <cstdio>

#include "App/UsersLanguage.h"
#include "Platform/InstanceChannel.h"
#include "Records/Loc.h"

namespace quavel::SecondLaunch {

std::string socketPath(const std::string& supportDir) { return supportDir + "/quavel.socket"; }

int run(const std::string& supportDir, double seconds) {
    UsersLanguage::fromReadOnlySettings();
    const bool shown = InstanceChannel::askToShow(socketPath(supportDir), seconds);
    const std::string message =
        shown ? Loc::translate("Quavel ya está abierto: su ventana pasa al frente.")
              : Loc::translate("Quavel ya está abierto para este usuario, pero no responde.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    return shown ? 0 : 1;
}

int predecessorStillRunning() {
    UsersLanguage::fromReadOnlySettings();
    const std::string message = Loc::translate(
        "La versión anterior de Quavel todavía se está cerrando. Vuelve a abrir Quavel cuando se haya cerrado.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    return 1;
}

}  // namespace quavel::SecondLaunch
