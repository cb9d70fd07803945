#include "Network/AirPlayDiscovery.h"

#include <memory>
#include <utility>

#include "Platform/Pulse/PulseOutput.h"
#include "Records/Loc.h"

namespace quavel {

AirPlayDiscovery& AirPlayDiscovery::shared() {
    // Never destroyed: a search or a leave given up on a server that does not
    // answer may still hold it while the program exits.
    static auto* discovery = new AirPlayDiscovery();
    return *discovery;
}

AirPlayDiscovery::AirPlayDiscovery(std::string module) : module_(std::move(module)) {}

std::optional<std::string> AirPlayDiscovery::start() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<pulse::PulseOutput> server;
    try {
        server = std::make_unique<pulse::PulseOutput>("Quavel");
    } catch (const pulse::PulseError&) {
        return Loc::translate("no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
    }
    try {
        if (const auto index = server->loadModule(module_)) loaded_ = index;
        return std::nullopt;
    } catch (const pulse::PulseError& e) {
        // The server's own words, without the name of the call that failed.
        std::string reason = e.what();
        if (const size_t colon = reason.rfind(": "); colon != std::string::npos) reason.erase(0, colon + 2);
        return Loc::translate("el servidor de sonido no pudo cargar su módulo de AirPlay (%@); viene en el paquete "
                              "pulseaudio-module-raop y necesita avahi-daemon en marcha",
                              {reason});
    }
}

void AirPlayDiscovery::leave() {
    std::lock_guard lock(mutex_);
    if (!loaded_) return;
    const uint32_t index = *std::exchange(loaded_, std::nullopt);
    try {
        pulse::PulseOutput("Quavel").unloadModule(index);
    } catch (const pulse::PulseError&) {
        // A server that went away took the module with it.
    }
}

std::vector<AirPlaySpeaker> AirPlayDiscovery::speakers() {
    std::vector<AirPlaySpeaker> out;
    for (const pulse::Sink& s : pulse::listSinks())
        if (s.airPlay) out.push_back({s.name, s.description.empty() ? s.name : s.description});
    return out;
}

std::optional<uint32_t> AirPlayDiscovery::loaded() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

}  // namespace quavel
