#pragma once
// Settings keys of the inspector and the information drawer.

#include "Platform/SettingKey.h"

namespace quavel::InspectorKeys {

// The information drawer's height in whole points, kept across launches.
inline const SettingKey<int64_t> infoDrawerHeight{"infoDrawerHeight", 380};
// Whether each group of the output picker is open.
inline const SettingKey<bool> localOutputsOpen{"outputs.open.mac", true};
inline const SettingKey<bool> networkOutputsOpen{"outputs.open.net", true};
inline const SettingKey<bool> airPlayOutputsOpen{"outputs.open.airplay", true};

}  // namespace quavel::InspectorKeys
