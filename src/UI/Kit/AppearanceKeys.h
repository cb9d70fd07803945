#pragma once
// Settings keys of the interface's look.

#include "Platform/SettingKey.h"

namespace quavel::AppearanceKeys {

// "auto" (follows the desktop), "light" or "dark"; any other text reads as dark.
inline const SettingKey<std::string> appearance{"appearance", "dark"};

}  // namespace quavel::AppearanceKeys
