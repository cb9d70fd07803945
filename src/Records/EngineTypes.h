#pragma once

// The vocabulary between the playback engine and the rest of the program:
// commands, the configuration handed to the engine, the status snapshot it
// reports, and the string-valued engine settings.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Records/AudioDevice.h"
#include "Records/DSPSettings.h"
#include "Records/RawEnum.h"
#include "Records/SourceFormat.h"

namespace quavel {

// Which ReplayGain value of a track applies. Stored by the player as its raw text.
enum class ReplayGainMode { off, track, album };

// A ReplayGain value outside this range (dB) is a broken or hostile tag, not
// a level: it is treated as absent. Real gains stay well inside it.
constexpr double kReplayGainMinDB = -60;
constexpr double kReplayGainMaxDB = 24;
constexpr bool isUsableReplayGain(double dB) { return dB >= kReplayGainMinDB && dB <= kReplayGainMaxDB; }

template <>
struct RawValues<ReplayGainMode> {
    static constexpr std::array<std::pair<ReplayGainMode, std::string_view>, 3> cases{{
        {ReplayGainMode::off, "off"},
        {ReplayGainMode::track, "track"},
        {ReplayGainMode::album, "album"},
    }};
};

// How DSD files reach the device: converted to PCM at 88.2 or 176.4 kHz, or
// packed into DoP frames.
enum class DSDOutputMode { pcm88, pcm176, dop };

template <>
struct RawValues<DSDOutputMode> {
    static constexpr std::array<std::pair<DSDOutputMode, std::string_view>, 3> cases{{
        {DSDOutputMode::pcm88, "pcm88"},
        {DSDOutputMode::pcm176, "pcm176"},
        {DSDOutputMode::dop, "dop"},
    }};
};

// The local copy cache's policy: copy files on non-local volumes ("auto"),
// every file, or none (remote-library tracks are fetched whatever the mode).
enum class LocalCacheMode { automatic, always, never };

template <>
struct RawValues<LocalCacheMode> {
    static constexpr std::array<std::pair<LocalCacheMode, std::string_view>, 3> cases{{
        {LocalCacheMode::automatic, "auto"},
        {LocalCacheMode::always, "always"},
        {LocalCacheMode::never, "never"},
    }};
};

// A transport command. The same commands drive the local engine and every
// network renderer; they are executed in the order they are sent.
struct CoreCommand {
    struct Play {        // open the track at `index` of the queue and play from `at` seconds
        int index = 0;
        double at = 0;
        bool operator==(const Play&) const = default;
    };
    struct Seek {        // move within the track being heard
        double seconds = 0;
        bool operator==(const Seek&) const = default;
    };
    struct Pause {       // true holds the output, false releases it; the position is kept
        bool paused = true;
        bool operator==(const Pause&) const = default;
    };
    struct Stop {        // stop, drop the decoders, release exclusive use
        bool operator==(const Stop&) const = default;
    };
    struct Reconfigure { // rebuild the output for the track being heard and go on
        bool operator==(const Reconfigure&) const = default;
    };

    std::variant<Play, Seek, Pause, Stop, Reconfigure> value;

    static CoreCommand play(int index, double at) { return {Play{index, at}}; }
    static CoreCommand seek(double seconds) { return {Seek{seconds}}; }
    static CoreCommand pause(bool paused) { return {Pause{paused}}; }
    static CoreCommand stop() { return {Stop{}}; }
    static CoreCommand reconfigure() { return {Reconfigure{}}; }

    template <class T>
    const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const CoreCommand&) const = default;
};

// The engine settings the player hands over at start-up and after every change.
struct CoreConfig {
    std::optional<AudioDevice> device;  // none: opening the output fails
    bool exclusive = false;             // take the device for this process alone
    bool autoRate = true;               // switch the device's rate to suit each stream
    DSDOutputMode dsdMode = DSDOutputMode::pcm176;
    double dsdGainDB = 0;               // DSD-to-PCM conversion gain
    double crossfadeSeconds = 0;        // 0 or less: no crossfade
    bool crossfadeSkipSameAlbum = true;
    ReplayGainMode replayGain = ReplayGainMode::off;
    double replayGainPreampDB = 0;
    DSPChain chain = DSPChain::defaultChain();
    // Whoever changes `chain` must change this too: the engine rebuilds its DSP
    // processor only when this, the stream rate or the channel count changes.
    int64_t chainVersion = 0;
};

// Whether a new configuration, arriving while output plays, makes the engine
// rebuild its output: only a change of device identity (AudioDevice::id, no
// device equal only to no device), exclusive, autoRate, dsdMode or dsdGainDB.
// Crossfade, ReplayGain and the chain apply without interrupting playback.
bool requiresOutputRebuild(const CoreConfig& running, const CoreConfig& incoming);
// Whether a new configuration changes what the engine renders: a new chain
// version or another ReplayGain mode or preamp. The engine then renders again,
// with the new settings, what the output has not reached yet.
bool changesTone(const CoreConfig& running, const CoreConfig& incoming);

// The output device as the engine configured it. Before the first output is
// configured every text is empty, every number 0 and every flag false.
struct OutputState {
    std::string deviceName;
    std::string deviceUID;
    std::string transport;
    double streamRate = 0;       // rate of the stream the engine sends
    double deviceRate = 0;       // device rate after any switch; 0 when unreadable
    int physicalBits = 0;        // 0 when unreadable
    bool physicalFloat = false;
    int channels = 0;            // channels of the stream
    bool exclusive = false;      // this process holds the device exclusively
    bool hogFailed = false;      // exclusive use was wanted and not obtained
    bool isDoP = false;
    bool rateSwitchFailed = false;
    // The ALSA PCM the stream is open on: "default" when a busy card is shared
    // through the sound server.
    std::string pcm;

    bool operator==(const OutputState&) const = default;
};

// A snapshot of the engine (or of a network renderer), built anew for every
// status request and polled by the player every 0.05 s.
struct CoreStatus {
    std::optional<int> index;           // queue index of the track being heard
    std::optional<int64_t> trackID;     // that track's id
    double position = 0;                // seconds heard so far; never negative
    double duration = 0;
    bool playing = false;               // output started and not stopped; pausing keeps it
    bool paused = false;
    std::optional<SourceFormat> source;
    std::string decode;                 // the decoder's text for its decode path
    double replayGainDB = 0;            // preamp included; 0 when none applies
    std::vector<std::string> dspActive; // "<stage name> · <summary>" per active stage
    int64_t dspClips = 0;               // since the last start of a track
    OutputState output;
    uint64_t underruns = 0;             // since the last start
    std::optional<std::string> error;   // latest error; stays until a newer one
    int64_t errorSerial = 0;            // compare this, never the text, to see a new error
    double bufferFill = 0;              // 0 … 1; 0 when no ring exists
    bool crossfading = false;
    bool formatHandoff = false;
    bool sourceCached = false;
    bool sourceNetwork = false;
    std::optional<std::string> loading; // progress text while a track is being copied
    // The output device is waited for: a call to it (an open, a start, a
    // stop) is unanswered yet, or one was given up and playback goes on once
    // it answers.
    bool awaitingDevice = false;

    // The "nothing loaded" form: index, trackID and source none; position,
    // duration and replayGainDB 0; decode empty; crossfading, sourceCached and
    // sourceNetwork false. Every other field keeps its value.
    void clearTrack();
    bool operator==(const CoreStatus&) const = default;
};

// Where each status source starts counting its errors. A change of source
// therefore always changes the serial the player sees.
inline constexpr int64_t kEngineErrorSerialBase = 0;
inline constexpr int64_t kAirPlayErrorSerialBase = 1000000;
inline constexpr int64_t kUPnPErrorSerialBase = 2000000;
inline constexpr int64_t kCastErrorSerialBase = 3000000;

// The error text and serial of one status source. Every report replaces the
// text and adds 1 to the serial, also when the text repeats; a clear (the
// error no longer holds) empties the text and adds 1 too. Not synchronised:
// the owner guards it.
class ErrorSerial {
public:
    explicit ErrorSerial(int64_t base = kEngineErrorSerialBase) : serial_(base) {}

    void report(std::string text) {
        text_ = std::move(text);
        ++serial_;
    }
    void clear() {
        text_.reset();
        ++serial_;
    }
    const std::optional<std::string>& text() const { return text_; }
    int64_t serial() const { return serial_; }

    // Copies text and serial into a status.
    void fill(CoreStatus& status) const {
        status.error = text_;
        status.errorSerial = serial_;
    }

private:
    std::optional<std::string> text_;
    int64_t serial_;
};

}  // namespace quavel
