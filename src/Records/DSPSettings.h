#pragma once

// The user's DSP settings: one DSPChain per output device, and the JSON form
// in which the player stores them under "dspChains".

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/RawEnum.h"
#include "Records/Uuid.h"

namespace quavel {

enum class EQFilterType { peak, lowShelf, highShelf, lowPass, highPass };

template <>
struct RawValues<EQFilterType> {
    static constexpr std::array<std::pair<EQFilterType, std::string_view>, 5> cases{{
        {EQFilterType::peak, "peak"},
        {EQFilterType::lowShelf, "lowShelf"},
        {EQFilterType::highShelf, "highShelf"},
        {EQFilterType::lowPass, "lowPass"},
        {EQFilterType::highPass, "highPass"},
    }};
};

// Translated display name ("Campana", "Shelf graves", ...).
std::string label(EQFilterType type);
// True for peak and the shelves: the filters whose response depends on gain.
bool usesGain(EQFilterType type);

enum class DSPKind { preamp, eq, balance, crossfeed, polarity, mono, convolution };

template <>
struct RawValues<DSPKind> {
    static constexpr std::array<std::pair<DSPKind, std::string_view>, 7> cases{{
        {DSPKind::preamp, "preamp"},
        {DSPKind::eq, "eq"},
        {DSPKind::balance, "balance"},
        {DSPKind::crossfeed, "crossfeed"},
        {DSPKind::polarity, "polarity"},
        {DSPKind::mono, "mono"},
        {DSPKind::convolution, "convolution"},
    }};
};

// Display name; "Crossfeed" and "Mono" are shown as written, the rest translated.
std::string label(DSPKind kind);

// One filter of a parametric EQ.
struct EQBand {
    Uuid id = Uuid::random();
    bool enabled = true;
    EQFilterType type = EQFilterType::peak;
    double frequency = 1000;  // Hz, centre or corner
    double gainDB = 0;        // read for peak and shelves only
    double q = 0.707;         // for shelves: steepness of the transition

    // Enabled, and either a pass filter or a gain above 0.001 dB in size. The
    // processor turns exactly these bands into filters.
    bool isEffective() const;

    bool operator==(const EQBand&) const = default;
};

// One module of a chain. Every module carries every field; each kind reads
// only its own and leaves the others as they are.
struct DSPModule {
    Uuid id = Uuid::random();
    DSPKind kind = DSPKind::preamp;
    bool enabled = true;
    double gainDB = 0;           // preamp
    bool autoHeadroom = true;    // preamp: subtract the chain's largest EQ boost
    std::vector<EQBand> bands;   // eq, applied in order
    double balance = 0;          // balance: -1 … +1, negative favours the left
    double crossfeedHz = 700;    // crossfeed corner
    double crossfeedDB = -6;     // crossfeed level
    bool invertLeft = true;      // polarity
    bool invertRight = true;     // polarity
    std::optional<std::string> irFile;   // convolution: file name inside the IR folder
    std::optional<std::string> irName;   // convolution: display name
    std::optional<double> irTrimDB;      // convolution: none means 0 dB

    // A new module of that kind with a fresh id; an eq gets five flat bands
    // (low shelf 80 Hz, peaks at 250, 1000 and 4000 Hz, high shelf 10 kHz).
    static DSPModule make(DSPKind kind);

    // One line describing the setting, for the rack card and the engine's
    // list of active stages ("+3.0 dB", "3 bandas activas", "I 25 %", ...).
    std::string summary() const;

    bool operator==(const DSPModule&) const = default;
};

// The hi-fi tower's tone section.
struct TowerTone {
    bool eqOn = true;
    std::vector<double> left = std::vector<double>(10, 0.0);   // dB per band from 31.25 Hz up
    std::vector<double> right = std::vector<double>(10, 0.0);
    double bass = 0;
    double treble = 0;
    double balance = 0;  // same sense as the balance module
    bool loudness = false;
    bool direct = false;  // bypass the whole section

    bool operator==(const TowerTone&) const = default;
};

// The DSP settings of one output device.
struct DSPChain {
    std::vector<DSPModule> modules;  // processing order
    bool enabled = true;             // master switch of the modules (not of the tower)
    std::optional<TowerTone> tower;  // none until the tower first changes it

    // A preamp at 0 dB followed by a disabled five-band EQ; enabled; no tower.
    // The same value, ids included, every time it is asked for.
    static DSPChain defaultChain();

    // The modules that change the sound, in chain order; empty when the
    // master switch is off.
    std::vector<DSPModule> activeModules() const;
    // Largest gain of the enabled gain-using bands of the enabled EQ modules,
    // never below 0. The master switch is not consulted.
    double maxEQBoostDB() const;

    bool operator==(const DSPChain&) const = default;
};

// JSON form: objects whose keys are the field names. Optional fields without a
// value are left out when writing; when reading only "irFile", "irName",
// "irTrimDB" and "tower" may be missing (or null). Anything else missing, a
// wrong JSON type, a bad UUID or an unknown kind/type throws RecordDecodeError.
void to_json(nlohmann::json& j, const EQBand& v);
void from_json(const nlohmann::json& j, EQBand& v);
void to_json(nlohmann::json& j, const DSPModule& v);
void from_json(const nlohmann::json& j, DSPModule& v);
void to_json(nlohmann::json& j, const TowerTone& v);
void from_json(const nlohmann::json& j, TowerTone& v);
void to_json(nlohmann::json& j, const DSPChain& v);
void from_json(const nlohmann::json& j, DSPChain& v);

// The stored map, device uid → chain. Decoded entry by entry: an entry that
// does not decode (a module kind of a newer version, say) is kept as raw JSON
// and written back unchanged, so one bad entry neither loses the other
// devices' chains nor is erased by the next save.
struct StoredDSPChains {
    std::map<std::string, DSPChain> chains;
    std::map<std::string, nlohmann::json> undecodable;

    // A value that is not an object yields nothing at all.
    static StoredDSPChains decode(const nlohmann::json& stored);
    // The object to store: the undecodable entries, overridden by `chains`
    // where a device has both. nullopt when a chain holds a number JSON cannot
    // carry (infinite or NaN); the caller then leaves the stored value as it was.
    std::optional<nlohmann::json> encode() const;

    // Sets a device's chain; a raw entry kept for that device is dropped.
    void set(const std::string& uid, DSPChain chain);
    // The device's chain, or the default chain when it has none.
    DSPChain chainFor(const std::string& uid) const;
};

}  // namespace quavel
