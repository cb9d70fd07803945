#pragma once
// Settings keys of the interface's language.

#include "Platform/SettingKey.h"

namespace quavel::LocKeys {

// The language chosen for the next launch: "auto" (the desktop's), "es" or "en".
inline const SettingKey<std::string> appLanguage{"appLanguage", "auto"};

}  // namespace quavel::LocKeys
