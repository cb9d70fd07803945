#include "App/SecondLaunch.h"

#include <cstdio>
#include <memory>

#include "Platform/InstanceChannel.h"
#include "Platform/Paths.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Records/LocKeys.h"

namespace quavel::SecondLaunch {

std::string socketPath(const std::string& supportDir) { return supportDir + "/quavel.socket"; }

namespace {

// The user's language, from a read-only look at the settings.
void speakTheUsersLanguage() {
    std::shared_ptr<Settings> look = Settings::readOnly(Paths::configDir() + "/settings.json");
    Loc::Sources sources = Loc::defaultSources();
    sources.appLanguage = [look] { return LocKeys::appLanguage.stored(*look); };
    Loc::setSources(std::move(sources));
}

}  // namespace

int run(const std::string& supportDir, double seconds) {
    speakTheUsersLanguage();
    const bool shown = InstanceChannel::askToShow(socketPath(supportDir), seconds);
    const std::string message =
        shown ? Loc::translate("Quavel ya está abierto: su ventana pasa al frente.")
              : Loc::translate("Quavel ya está abierto para este usuario, pero no responde.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    return shown ? 0 : 1;
}

int predecessorStillRunning() {
    speakTheUsersLanguage();
    const std::string message = Loc::translate(
        "La versión anterior de Quavel todavía se está cerrando. Vuelve a abrir Quavel cuando se haya cerrado.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    return 1;
}

}  // namespace quavel::SecondLaunch
