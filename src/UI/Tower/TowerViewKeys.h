#pragma once
// Settings keys of the hi-fi tower window.

#include "Platform/SettingKey.h"
#include "UI/Meters/VUTheme.h"

namespace quavel::TowerViewKeys {

// The raw value of the tower's VU theme. The menu marks no theme for a text
// that names none; the units show the default theme then.
inline const SettingKey<std::string> vuTheme{"towerVUTheme", "amber"};
inline VUTheme vuThemeOf(const Settings& settings) {
    return fromRawValue<VUTheme>(vuTheme.read(settings)).value_or(VUTheme::amber);
}

}  // namespace quavel::TowerViewKeys
