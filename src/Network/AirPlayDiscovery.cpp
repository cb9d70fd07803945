#include "Network/AirPlayDiscovery.h"

#include <memory>
#include <utility>

#include "Platform/BoundedCalls.h"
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

AirPlayDiscovery::~AirPlayDiscovery() = default;

std::optional<std::string> AirPlayDiscovery::start() {
    std::lock_guard lock(mutex_);
    // A server that went away took the module it was given with it.
    if (server_ && server_->broken()) {
        server_.reset();
        loaded_.reset();
    }
    std::unique_ptr<pulse::PulseOutput> server;
    try {
        server = server_ ? std::move(server_) : std::make_unique<pulse::PulseOutput>("Quavel");
    } catch (const pulse::PulseError&) {
        return Loc::translate("no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
    }
    try {
        if (const auto index = server->loadModule(module_)) loaded_ = index;
        if (loaded_) server_ = std::move(server);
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
    // A server that went away took the module with it: another one that
    // answers now has modules of its own under the same numbers.
    const std::unique_ptr<pulse::PulseOutput> server = std::move(server_);
    if (!server || server->broken()) return;
    try {
        server->unloadModule(index);
    } catch (const pulse::PulseError&) {
        // Refused, or not answered in time: the request stays with the server.
    }
}

void AirPlayDiscovery::leaveAtQuit() {
    BoundedCalls::shared().start("Quavel.raopLeave", [this] { leave(); });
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
