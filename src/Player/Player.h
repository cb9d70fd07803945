#pragma once
// The observable model of playback, a front over three parts it owns and
// wires: the playback settings and their storage (here, with the volume and
// the 0.05 s poll of the output's status), the PlayQueue (queue, shuffle,
// repeat, the transport's jumps) and the OutputRoute (device choice, external
// renderer, hand-over), which says where commands go: to the active renderer
// when one is set, else to the local engine. What actually plays is learnt
// only from the poll. Main thread.
//
// Every change of a published member emits changed(); the per-tick status
// goes to live() instead.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Player/ListenerCondition.h"
#include "Player/OutputRoute.h"
#include "Player/PlayQueue.h"
#include "Player/PlaybackState.h"
#include "Player/PlayerKeys.h"
#include "Player/PlayerParts.h"
#include "Player/RadioHost.h"
#include "Player/VolumeState.h"
#include "Records/AudioDevice.h"
#include "Records/DSPSettings.h"
#include "Records/EngineTypes.h"
#include "Records/ExternalRenderer.h"
#include "Records/NetworkDevice.h"
#include "Records/PlayerValues.h"
#include "Platform/Debounce.h"
#include "Stores/QueueSnapshot.h"

namespace quavel {

class Player : public QObject, public RadioHost, public QueueSnapshotSource, private PlayQueue::Output,
               private OutputRoute::Host {
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 0.05;
    static constexpr double kJumpSeconds = 1.5;
    static constexpr double kPositionSaveSeconds = 5.0;
    static constexpr double kPeakFallDB = 1.2;
    static constexpr double kPreviousRestartSeconds = PlayQueue::kPreviousRestartSeconds;
    static constexpr double kRestoreTailSeconds = PlayQueue::kRestoreTailSeconds;
    static constexpr double kDeviceStepBackSeconds = OutputRoute::kDeviceStepBackSeconds;
    static constexpr double kDeviceResumeDelay = OutputRoute::kDeviceResumeDelay;
    static constexpr double kDeviceWaitLimit = OutputRoute::kDeviceWaitLimit;
    static constexpr double kVolumeSaveDelay = 0.4;

    // Builds the whole player: settings, device choice, configuration,
    // volume, device events, the restored queue and the status timer.
    explicit Player(PlayerParts parts, QObject* parent = nullptr);
    ~Player() override;

    // ---- State ----
    const std::vector<Track>& queue() const override { return playQueue_.tracks(); }
    RepeatMode repeatMode() const override { return playQueue_.repeat(); }
    const CoreStatus& liveStatus() const override { return live_.status(); }
    PlaybackState& live() { return live_; }
    VolumeState& vol() { return vol_; }
    const std::vector<AudioDevice>& devices() const { return route_.devices(); }
    // What the listener is told (an output waited for, an error), shown by
    // every view and told by the API's status for as long as it stands (see
    // ListenerCondition).
    const std::optional<std::string>& lastError() const { return condition_.text(); }
    // What is told is a wait for the output: it ends by itself.
    bool waitsForOutput() const { return condition_.waits(); }
    // A text is told the listener; none: the listener dismissed what is told
    // (a wait lasts while the output is waited for).
    void setLastError(std::optional<std::string> message);
    // The queue's entries of these tracks' files take them as they are now
    // (the library's records after a tag edit): the playing one at once.
    void takeTags(const std::vector<Track>& tracks);
    bool shuffle() const { return playQueue_.shuffle(); }
    const std::optional<std::vector<Track>>& unshuffled() const { return playQueue_.unshuffled(); }
    const std::optional<std::pair<int, double>>& resumePoint() const { return playQueue_.resumePoint(); }
    std::optional<Track> currentTrack() const;
    bool isPlaying() const;
    PlaybackEngine& core() { return *engine_; }
    // The play statistics the player counts plays in (favourites live there too).
    PlayStats& stats() { return stats_; }
    ListeningLog& listeningLog() { return listeningLog_; }

    // ---- Settings; each setter runs the member's change handling ----
    const std::string& deviceUID() const { return playback_.deviceUID; }
    void setDeviceUID(const std::string& uid);
    bool exclusive() const { return playback_.exclusive; }
    void setExclusive(bool on);
    bool autoRate() const { return playback_.autoRate; }
    void setAutoRate(bool on);
    DSDOutputMode dsdMode() const { return playback_.dsdMode; }
    void setDsdMode(DSDOutputMode mode);
    double dsdGainDB() const { return playback_.dsdGainDB; }
    void setDsdGainDB(double db);
    double crossfadeSeconds() const { return playback_.crossfadeSeconds; }
    void setCrossfadeSeconds(double seconds);
    bool crossfadeSkipSameAlbum() const { return playback_.crossfadeSkipSameAlbum; }
    void setCrossfadeSkipSameAlbum(bool on);
    ReplayGainMode replayGain() const { return playback_.replayGain; }
    void setReplayGain(ReplayGainMode mode);
    double replayGainPreampDB() const { return playback_.replayGainPreampDB; }
    void setReplayGainPreampDB(double db);
    VolumeMode volumeMode() const { return playback_.volumeMode; }
    void setVolumeMode(VolumeMode mode);
    LocalCacheMode cacheMode() const { return playback_.cacheMode; }
    void setCacheMode(LocalCacheMode mode);
    void setRepeatMode(RepeatMode mode);
    const std::map<std::string, DSPChain>& chains() const { return chains_.chains; }
    int64_t chainVersion() const { return chainVersion_; }
    // The current device's chain, the default chain when it has none.
    DSPChain chain() const;
    void setChain(DSPChain chain);

    // ---- Outputs ----
    const std::shared_ptr<ExternalRenderer>& renderer() const { return route_.renderer(); }
    // Installs or removes the active external renderer (the hand-over sets it).
    void setRenderer(std::shared_ptr<ExternalRenderer> renderer, std::optional<NetworkDevice> device = {});
    const std::optional<NetworkDevice>& networkDevice() const { return route_.networkDevice(); }
    bool connectingNetwork() const { return route_.connectingNetwork(); }
    const std::string& connectingID() const { return route_.connectingID(); }
    // Moves playback, with its queue, track, position and pause, to a Cast or
    // UPnP device once it has connected; a later output choice supersedes a
    // connection still under way.
    void startNetwork(const NetworkDevice& device);
    // Moves playback to the AirPlay renderer.
    void startAirPlay();
    // Ends any external output and goes on locally where the renderer was.
    void stopAirPlay();
    // The active renderer is the AirPlay renderer.
    bool onAirPlay() const;
    // The entry of devices() with the chosen uid; none while it is unplugged.
    std::optional<AudioDevice> currentDevice() const;
    bool autoFallback() const { return route_.autoFallback(); }
    const std::optional<std::pair<std::string, double>>& waitingDevice() const { return route_.waitingDevice(); }
    // The chosen device has a volume control of its own, as last read off the
    // main thread (at each choice of it); false until then.
    bool hasHardwareVolume() const;
    void refreshDevices();
    // A change of the system's device list (the udev monitor calls it).
    void devicesChanged();

    // ---- Queue and transport ----
    void play(const std::vector<Track>& tracks, int startAt) override;
    void togglePlay();
    // Play and Pause as keys of their own (the API, the desktop's media
    // controls): each does what it names, whatever the state.
    void resume();
    void pause();
    void next();
    void previous();
    void stop();
    void seek(double seconds);
    void jump(int index);
    void toggleShuffle();
    void playNext(const std::vector<Track>& tracks);
    void enqueue(const std::vector<Track>& tracks);
    void appendFromRadio(const std::vector<Track>& tracks) override;
    void removeFromQueue(const std::set<int>& offsets);
    void clearQueue();
    void clearUpcoming();

    QueueSnapshot queueSnapshot() const override;
    std::pair<std::optional<int>, double> queuePoint() const override;

    // The poll of the output; the timer calls it every 0.05 s while anything
    // can change: it stops once the engine is idle, no external output is in
    // use and the meters have fallen, and starts again with the next command.
    void tick();
    // The tick's timer runs.
    bool ticking() const { return timer_.isActive(); }
    // Runs the delayed actions (volume save, device resume) whose time has
    // come on the player's clock; the timers do this in the program.
    void runDueActions();

    // The quit sequence: renderer, listening log, statistics, queue, engine.
    void shutdown();

signals:
    // A published member changed, or the status changed as the tick defines it.
    void changed();

private:
    void readSettings();
    void save();
    void refreshVolume();
    // Reads the chosen device's control off the main thread; `adopt`: its
    // level becomes the volume's, unless the volume moves meanwhile.
    void askVolumeControl(bool adopt);
    // The chosen device's control as read: its level, none without one;
    // `asked`: the volume when the read was asked, none when its level is not adopted.
    void volumeControlRead(uint32_t device, std::optional<float> level, std::optional<double> asked);
    void saveVolumeSoon();
    void restoreQueue();
    // PlayQueue::Output: the queue's changes and commands reach the outputs.
    void queueChanged() override;
    void resumeMoved() override;
    void handOver(const std::vector<Track>& tracks) override;
    void send(const CoreCommand& command) override;
    bool outputStill() const override;
    // OutputRoute::Host: the route's changes reach the settings, the engine's
    // configuration, the volume and the published members.
    void routeChanged() override;
    void wake() override;
    void deviceSwitched(const std::optional<AudioDevice>& chosen) override;
    void pushConfig() override;
    void applyVolume() override;
    void readVolumeControl() override { askVolumeControl(false); }
    double volume() const override { return vol_.volume(); }
    void setVolume(double volume) override;
    void report(std::optional<std::string> error) override;
    // Starts the tick if it stopped (in the program; tests tick themselves).
    void wakeTick();
    // A call to the output device that the engine waits on a while shows in
    // the status's progress text: the output is waited for.
    void showDeviceWait(CoreStatus& s);
    void settingChanged(bool push);

    PlayerParts parts_;
    std::unique_ptr<PlaybackEngine> engine_;
    Settings& settings_;
    const Clock& clock_;
    PlayStats& stats_;
    ListeningLog& listeningLog_;
    Radio& radio_;
    DeviceBackend& backend_;
    std::unique_ptr<DeviceListing> ownListing_;  // over a backend of the parts' own
    DeviceListing& listing_;
    HardwareVolumeWriter& volumeWriter_;
    std::unique_ptr<DeviceEvents> deviceEvents_;

    // Published.
    ListenerCondition condition_;
    PlaybackSettings playback_;
    StoredDSPChains chains_;

    // Not published.
    PlaybackState live_;
    PlayQueue playQueue_;  // reads live_'s status
    OutputRoute route_;    // after the queue it reads
    VolumeState vol_;
    double lastPositionSave_ = -1e300;                      // monotonic seconds
    int64_t chainVersion_ = 0;
    // The stored "dspChains" was not a chain map: it is left alone until the chains change.
    bool keepStoredChains_ = false;
    std::optional<int64_t> countedTrack_;
    std::optional<double> deviceWaitSince_;  // monotonic seconds: the engine waits on the device since
    std::optional<double> deviceWaitSeen_;   // monotonic seconds: it was last seen waiting
    Debounce volumeSave_;
    QTimer timer_;
};

}  // namespace quavel
