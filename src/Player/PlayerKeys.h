#pragma once
// The player's settings keys. The playback settings are one table: each entry
// names its key (name and default), its field of PlaybackSettings and, when
// the engine uses it, its field of the engine's configuration; the table
// drives reading, saving and the copy into CoreConfig.

#include <string>
#include <tuple>

#include "Records/EngineTypes.h"
#include "Records/EnumSettingKey.h"
#include "Records/PlayerValues.h"

namespace quavel {

struct PlaybackSettings {
    std::string deviceUID;
    bool exclusive = false;
    bool autoRate = true;
    DSDOutputMode dsdMode = DSDOutputMode::pcm176;
    double dsdGainDB = 0;
    double crossfadeSeconds = 0;
    bool crossfadeSkipSameAlbum = true;
    ReplayGainMode replayGain = ReplayGainMode::off;
    double replayGainPreampDB = 0;
    VolumeMode volumeMode = VolumeMode::device;
    LocalCacheMode cacheMode = LocalCacheMode::automatic;
};

namespace PlayerKeys {

// The volume, 0 to 1 (kept by the player's VolumeState, saved debounced).
inline const SettingKey<double> volume{"volume", 1.0};
inline const SettingKey<RepeatMode> repeatMode{"repeatMode", RepeatMode::off};
// The device the user chose last; while it is missing the player falls back
// to another without forgetting it.
inline const SettingKey<std::string> preferredDeviceUID{"preferredDeviceUID", ""};
// The DSP chains of all devices: device uid → chain (StoredDSPChains).
inline const SettingKey<Json> dspChains{"dspChains", Json()};
inline const SettingKey<bool> radioEnabled{"radioEnabled", true};

template <class T>
struct Field {
    SettingKey<T> key;
    T PlaybackSettings::*member;
    T CoreConfig::*engine;  // null: the engine does not use it
};

inline const auto& playbackFields() {
    using S = PlaybackSettings;
    using C = CoreConfig;
    static const auto fields = std::make_tuple(
        Field<std::string>{{"deviceUID", ""}, &S::deviceUID, nullptr},
        Field<bool>{{"exclusive", false}, &S::exclusive, &C::exclusive},
        Field<bool>{{"autoRate", true}, &S::autoRate, &C::autoRate},
        Field<DSDOutputMode>{{"dsdMode", DSDOutputMode::pcm176}, &S::dsdMode, &C::dsdMode},
        Field<double>{{"dsdGainDB", 0.0}, &S::dsdGainDB, &C::dsdGainDB},
        Field<double>{{"crossfade", 0.0}, &S::crossfadeSeconds, &C::crossfadeSeconds},
        Field<bool>{{"xfSkipAlbum", true}, &S::crossfadeSkipSameAlbum, &C::crossfadeSkipSameAlbum},
        Field<ReplayGainMode>{{"replayGain", ReplayGainMode::off}, &S::replayGain, &C::replayGain},
        Field<double>{{"rgPreamp", 0.0}, &S::replayGainPreampDB, &C::replayGainPreampDB},
        Field<VolumeMode>{{"volumeMode", VolumeMode::device}, &S::volumeMode, nullptr},
        Field<LocalCacheMode>{{"cacheMode", LocalCacheMode::automatic}, &S::cacheMode, nullptr});
    return fields;
}

inline PlaybackSettings read(const Settings& settings) {
    PlaybackSettings out;
    std::apply([&](const auto&... f) { ((out.*f.member = f.key.read(settings)), ...); }, playbackFields());
    return out;
}

inline void save(Settings& settings, const PlaybackSettings& values) {
    std::apply([&](const auto&... f) { (f.key.write(settings, values.*f.member), ...); }, playbackFields());
}

// Copies the fields the engine uses into its configuration.
inline void copyInto(CoreConfig& config, const PlaybackSettings& values) {
    auto copy = [&](const auto& f) {
        if (f.engine) config.*f.engine = values.*f.member;
    };
    std::apply([&](const auto&... f) { (copy(f), ...); }, playbackFields());
}

}  // namespace PlayerKeys

}  // namespace quavel
