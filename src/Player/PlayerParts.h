#pragma once
// What a Player is built from. Every pointer left empty is the process-wide
// instance (settings, clock, stores, radio, device backend, volume writer,
// udev); tests pass their own.

#include <functional>
#include <memory>

#include "Network/NetworkRenderer.h"
#include "Player/PlaybackEngine.h"
#include "Platform/DeviceEvents.h"

namespace quavel {

class Clock;
class DeviceBackend;
class DeviceListing;
class HardwareVolumeWriter;
class ListeningLog;
class PlayStats;
class QueueStore;
class Radio;
class Random;
class Settings;

struct PlayerParts {
    std::unique_ptr<PlaybackEngine> engine;  // empty: the local PlaybackCore
    Settings* settings = nullptr;
    const Clock* clock = nullptr;
    Random* random = nullptr;
    QueueStore* queueStore = nullptr;
    PlayStats* stats = nullptr;
    ListeningLog* listeningLog = nullptr;
    Radio* radio = nullptr;
    DeviceBackend* devices = nullptr;
    // Reads `devices`' list for the player; empty: off the main thread, on a
    // queue of its own (the process's when `devices` is empty too).
    DeviceListing* deviceListing = nullptr;
    HardwareVolumeWriter* volumeWriter = nullptr;
    std::unique_ptr<DeviceEvents> deviceEvents;
    // The outputs besides the engine. Empty: the AirPlay renderer's single
    // instance, and NetworkRenderer::make for a Cast or UPnP device.
    std::shared_ptr<ExternalRenderer> airPlay;
    std::function<std::shared_ptr<NetworkRenderer>(const NetworkDevice&)> makeNetworkRenderer;
    // Why AirPlay cannot be chosen now; empty: the sound server is asked for a
    // speaker, unless `airPlay` was given.
    std::function<std::optional<std::string>()> airPlayUnavailable;
    // The 0.05 s timer that calls tick(); tests call tick() themselves.
    bool runTimer = true;
};

}  // namespace quavel
