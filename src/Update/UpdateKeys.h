#pragma once
// Settings keys of the updater.

#include "Platform/SettingKey.h"

namespace quavel::UpdateKeys {

inline const SettingKey<bool> checkAtLaunch{"checkUpdatesAtLaunch", true};

}  // namespace quavel::UpdateKeys
