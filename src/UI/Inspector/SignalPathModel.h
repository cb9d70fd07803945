#pragma once
// Everything the signal tab shows, as plain values: the verdict, the five
// stages from the file to the device with their texts, tones and symbols, the
// notes and the buffer diagnostics. Built from one status snapshot, the
// assessment and the output in use; the view compares a new model with the
// one it shows and touches only what changed. Texts are translated. Built
// purely from its facts: no widgets, no device reads (the idle device rate is
// handed in); only Facts::of reads the player. The full player's column shows
// the same path in four steps (steps()).

#include <optional>
#include <string>
#include <vector>

#include "Player/SignalPath.h"
#include "Records/AudioDevice.h"
#include "Records/EngineTypes.h"
#include "Records/NetworkDevice.h"
#include "Records/PlayerValues.h"
#include "Records/QualityTier.h"
#include "Records/Track.h"

namespace quavel {

class Player;

// The palette roles the tab paints with.
enum class PathTone { muted, text, accent, dsd, info, good, warn, bad, amber, homeMuted };

struct PathLine {
    enum class Style {
        mono,      // small monospaced figures
        callout,   // a name, medium weight
        caption,   // small running text
        body,      // running text
        badge,     // the quality badge (the stage's badge) beside `text` in mono
    };
    std::string text;
    Style style = Style::mono;
    PathTone tone = PathTone::text;
    std::string symbol;         // a leading symbol; empty: none
    bool elideMiddle = false;   // one line, cut in the middle when too long
    bool operator==(const PathLine&) const = default;
};

struct PathStage {
    std::string label;          // translated; drawn upper-cased
    std::string symbol;
    PathTone tone = PathTone::muted;
    bool last = false;
    std::vector<PathLine> lines;
    QualityTier badgeTier = QualityTier::lossy;  // for a line of style badge
    std::string badgeDetail;
    bool operator==(const PathStage&) const = default;
};

struct PathDiagnostics {
    bool shown = false;         // only while playing
    double fill = 0;
    PathTone fillTone = PathTone::accent;
    std::string underruns;
    PathTone underrunTone = PathTone::muted;
    std::string handoff;        // empty: no format change to report
    bool operator==(const PathDiagnostics&) const = default;
};

struct SignalPathModel {
    // What the model is built from.
    struct Facts {
        CoreStatus status;
        PathAssessment assessment;
        std::optional<Track> currentTrack;
        std::optional<NetworkDevice> networkDevice;
        bool airPlay = false;                  // the renderer in use is AirPlay
        std::optional<AudioDevice> currentDevice;
        double idleRate = 0;                   // the device's own rate while nothing plays; 0 unknown

        // What the player plays now (the idle rate left unknown). Reads the
        // player; the assessment may ask the device layer once.
        static Facts of(Player& player);
    };
    // What the facts depend on that a status may change, read cheaply: the
    // status without its position and fill, and the route and volume the
    // verdict weighs. Equal keys give equal facts but for the fill.
    struct Key {
        CoreStatus status;
        VolumeMode volumeMode{};
        double volume = 0;
        bool renderer = false;
        std::optional<NetworkDevice> networkDevice;
        bool airPlay = false;
        std::optional<std::string> deviceUID;
        bool operator==(const Key&) const = default;

        static Key of(Player& player);
    };

    Verdict verdict = Verdict::idle;
    bool bySoundServer = false;                // PathAssessment::bySoundServer
    bool playing = false;
    bool ready = false;                        // nothing sounds and a track waits in the player
    std::vector<PathStage> stages;             // always five
    std::vector<std::string> notes;
    PathDiagnostics diagnostics;

    static SignalPathModel build(const Facts& facts);
    // The buffer's fill and its tone, from the status's fill: the only part
    // of the model that changes at every status while playing.
    static void setFill(PathDiagnostics& diagnostics, double bufferFill);

    // The same path in four short steps and a sentence, as the full player's
    // column shows it. Translated where the texts are words.
    struct Steps {
        std::string source;        // "FLAC 24 bit / 96 kHz"; "—" with neither format nor track
        std::string decode;        // "Bit-perfect (sin pérdida)", "DSD → PCM 176.4 kHz", "En espera", …
        std::string output;        // "ALSA" (" · modo exclusivo"); the renderer's kind while one plays
        std::string device;        // "KEF LSX II", "Salón · UPnP/DLNA"; "—" without an output
        std::string outputName;    // the output card's name and detail line
        std::string outputDetail;
        std::string sentence;      // the verdict in a sentence
        bool operator==(const Steps&) const = default;
    };
    static Steps steps(const Facts& facts);
    // The device's name, with "KEF " before it when it is that maker's and
    // does not say so.
    static std::string deviceName(const AudioDevice& device);

    // The verdict card's texts and look.
    struct VerdictLook {
        std::string title, subtitle, symbol;
        PathTone tone;
    };
    // `bySoundServer`: processed only by the sound server, which the line names.
    // `ready`: idle with a track waiting (a queue kept from the last run), which Play goes on with.
    static VerdictLook look(Verdict verdict, bool bySoundServer = false, bool ready = false);

    // "44,1 · 48 · 88,2 · 96" (Spanish decimal comma).
    static std::string rateList(const std::vector<double>& rates);
    // A count grouped by thousands: "1.234" in Spanish, "1,234" in English.
    static std::string grouped(long long value);
    // "+2.00", "−6.50": two decimals, the sign always written.
    static std::string signedDB(double db);

    bool operator==(const SignalPathModel&) const = default;
};

}  // namespace quavel
