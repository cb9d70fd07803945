#pragma once
// Where playback goes: the local engine on the chosen output device, or an
// external renderer (AirPlay, Cast, UPnP). It keeps the device list (read off
// the main thread; the one shown stands until a new one comes) and the choice
// among it (the preferred device, the fallback while it is missing, the
// device waited for after it was unplugged during playback and the resume
// when it returns), the active renderer and a connection still under way, and
// moves playback between the outputs with the queue's entry, position and
// pause. Every command and status goes through it. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Network/NetworkRenderer.h"
#include "Player/PlaybackEngine.h"
#include "Platform/Debounce.h"
#include "Records/AudioDevice.h"
#include "Records/EngineTypes.h"
#include "Records/ExternalRenderer.h"
#include "Records/NetworkDevice.h"

namespace quavel {

class Clock;
class DeviceListing;
class PlaybackState;
class PlayQueue;
class Settings;

class OutputRoute {
public:
    static constexpr double kDeviceStepBackSeconds = 2.0;
    static constexpr double kDeviceResumeDelay = 1.5;
    static constexpr double kDeviceWaitLimit = 3600.0;

    // What a change of route asks of the player.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void routeChanged() = 0;  // a published member changed
        virtual void wake() = 0;          // commands are under way: the poll runs
        // The device chosen (none: no output is there): settings saved, the
        // engine told, configuration and volume follow it.
        virtual void deviceSwitched(const std::optional<AudioDevice>& chosen) = 0;
        virtual void pushConfig() = 0;
        virtual void applyVolume() = 0;
        // A listing came: the chosen device's volume control is read again
        // (off the main thread), its level left as it is.
        virtual void readVolumeControl() {}
        // The volume control: its value, and a new one (a renderer's own as
        // it connects, the local one when playback comes back).
        virtual double volume() const = 0;
        virtual void setVolume(double volume) = 0;
        virtual void report(std::optional<std::string> error) = 0;
    };

    struct Parts {
        Host& host;
        PlaybackEngine& engine;
        PlayQueue& queue;
        const PlaybackState& live;
        Settings& settings;
        const Clock& clock;
        DeviceListing& listing;
        // The chosen device's uid: a playback setting, stored by the player.
        std::string& chosenUID;
        // Empty: the AirPlay renderer's single instance, and NetworkRenderer::make.
        std::shared_ptr<ExternalRenderer> airPlay;
        std::function<std::shared_ptr<NetworkRenderer>(const NetworkDevice&)> makeNetworkRenderer;
        QObject* owner = nullptr;  // of the resume timer
        // Why AirPlay cannot be chosen now (no speaker to send to); none when
        // it can. Empty: the sound server is asked, unless `airPlay` was given.
        std::function<std::optional<std::string>()> airPlayUnavailable;
    };

    explicit OutputRoute(Parts parts);

    // ---- Where commands go ----
    void send(const CoreCommand& command);
    // The engine always has the queue; the renderer too while one is active.
    void handOver(const std::vector<Track>& tracks);
    // The renderer's status, or the engine's naming the output chosen.
    CoreStatus status() const;
    std::vector<float> peaks(int channels);
    // The local engine has nothing left to do and no external output is in use.
    bool idle() const;
    // Nothing plays locally and no renderer would take a seek.
    bool still() const;

    // ---- Local devices ----
    // As last listed; empty until the first listing comes.
    const std::vector<AudioDevice>& devices() const { return devices_; }
    // The entry of devices() with the chosen uid (at launch, before the whole
    // list comes, the device chosen before once read alone); none while it is
    // unplugged.
    std::optional<AudioDevice> currentDevice() const;
    bool autoFallback() const { return autoFallback_; }
    const std::optional<std::pair<std::string, double>>& waitingDevice() const { return waitingDevice_; }
    void forgetWaitingDevice() { waitingDevice_.reset(); }
    // The chosen device has a volume control of its own, as last read off the
    // main thread (PlayerVolume); false until it was read.
    bool hasHardwareVolume() const;
    void knowHardwareVolume(uint32_t device, bool has) { hwVolume_[device] = has; }
    // Reads the device list again, off the main thread. The new list is
    // followed as a change of the system's devices when it comes.
    void refreshDevices();
    // The preferred device when present, else the system's default output,
    // chosen once the first listing comes; the engine's commands wait until
    // then, so that they reach it with its device.
    void chooseAtStartup();
    void choose(const std::string& uid);
    // A change of the system's device list: read again, then followed.
    void devicesChanged();
    // Runs the delayed resume when its time has come on the clock.
    void runDueActions() { resumeLater_.fireIfDue(); }

    // ---- External renderers ----
    const std::shared_ptr<ExternalRenderer>& renderer() const { return renderer_; }
    void setRenderer(std::shared_ptr<ExternalRenderer> renderer, std::optional<NetworkDevice> device);
    const std::optional<NetworkDevice>& networkDevice() const { return networkDevice_; }
    bool connectingNetwork() const { return connectingNetwork_; }
    // The device of the connection under way; empty when there is none.
    const std::string& connectingID() const { return connectingID_; }
    void startNetwork(const NetworkDevice& device);
    // To AirPlay; with no speaker to send to, playback stays where it is and
    // the reason is reported.
    void startAirPlay();
    void stopAirPlay();
    bool onAirPlay() const;
    // Quitting: a network renderer's session ends, a connection under way is dropped.
    void shutdown();
    // The volume control's value when playback left the local output for a
    // renderer; it comes back with local playback. None while local.
    const std::optional<double>& localVolume() const { return localVolume_; }

private:
    std::string preferredUID() const;
    void listed(std::vector<AudioDevice> list);
    // The device chosen before, read alone ahead of the whole list at launch.
    void listedFirst(AudioDevice device);
    // The devices that need no sound server, read at launch before any server
    // is asked: the list shown until the whole one comes.
    void listedMeanwhile(std::vector<AudioDevice> list);
    static void sortDevices(std::vector<AudioDevice>& list);
    // The start-up choice is made: the engine's commands sent meanwhile go to it.
    void chosenAtStartup();
    void chooseFromList();
    void followChange(const std::optional<AudioDevice>& old);
    void delayedResume();
    std::optional<CoreStatus> handOff();
    void takeOver(std::shared_ptr<ExternalRenderer> renderer, std::optional<CoreStatus> prior);
    std::optional<CoreStatus> supersedeConnection();
    std::optional<CoreStatus> detachExternal();
    void resumeLocally(const std::optional<CoreStatus>& st);
    void holdLocalVolume();
    void restoreLocalVolume();
    void networkConnected(uint64_t generation, const std::shared_ptr<NetworkRenderer>& renderer,
                          const NetworkDevice& device, bool connected);
    std::shared_ptr<ExternalRenderer> airPlay();

    Host& host_;
    PlaybackEngine& engine_;
    PlayQueue& queue_;
    const PlaybackState& live_;
    Settings& settings_;
    const Clock& clock_;
    DeviceListing& listing_;
    std::string& uid_;
    std::shared_ptr<ExternalRenderer> airPlay_;
    std::function<std::shared_ptr<NetworkRenderer>(const NetworkDevice&)> makeNetworkRenderer_;
    std::function<std::optional<std::string>()> airPlayUnavailable_;

    std::vector<AudioDevice> devices_;
    bool listedWhole_ = false;        // a whole list came (before, devices_ holds those that need no server)
    bool choosingAtStartup_ = false;  // the start-up choice waits for the first listing
    std::vector<CoreCommand> early_;  // the engine's commands sent meanwhile
    // The device chosen before as read alone at launch, the current one until
    // the whole list comes (devices() holds meanwhile those that need no
    // sound server, the device chosen perhaps not among them).
    std::optional<AudioDevice> readFirst_;
    bool autoFallback_ = false;
    std::optional<std::pair<std::string, double>> waitingDevice_;  // (uid, wall seconds)
    std::string resumeUID_;                                        // the device the delayed resume waits for
    std::map<uint32_t, bool> hwVolume_;  // by device id: a volume control of its own
    Debounce resumeLater_;

    std::shared_ptr<ExternalRenderer> renderer_;
    std::optional<NetworkDevice> networkDevice_;
    bool connectingNetwork_ = false;
    std::optional<double> localVolume_;
    // The hand-over's connection under way: its number (a later choice of
    // output raises it), its device, the status it will resume from and its renderer.
    uint64_t connectGeneration_ = 0;
    std::string connectingID_;
    std::optional<CoreStatus> connectingPrior_;
    std::shared_ptr<NetworkRenderer> connectingRenderer_;
    // Weakly held by connection callbacks, which may return after the route is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quavel
