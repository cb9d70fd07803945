#pragma once
// Settings keys of the meters: the drawer's faces, its menu and the desktop
// cassette widget.

#include "Platform/SettingKey.h"
#include "UI/Meters/VUTheme.h"

namespace quavel::MeterKeys {

// A theme's raw value. The menu marks no theme for a text that names none;
// the faces draw the default theme then.
inline const SettingKey<std::string> vuTheme{"vuTheme", "green"};
inline VUTheme vuThemeOf(const Settings& settings) {
    return fromRawValue<VUTheme>(vuTheme.read(settings)).value_or(VUTheme::green);
}
// The level in dBFS that reads 0 VU.
inline const SettingKey<double> vuRef{"vuRef", -9.0};
inline const SettingKey<bool> showSpectrum{"showSpectrum", true};
inline const SettingKey<bool> showCassette{"showCassette", true};

// The desktop cassette widget: whether it is open (it reopens at launch), its
// width, its level and whether it dims while another application is in front.
inline const SettingKey<bool> cassetteShown{"cassetteWidget.shown", false};
inline const SettingKey<double> cassetteWidth{"cassetteWidget.width", 440};
inline const SettingKey<bool> cassetteOnTop{"cassetteWidget.onTop", false};
inline const SettingKey<bool> cassetteDims{"cassetteWidget.dim", true};
// Its last frame, [x, y, width, height].
inline const SettingKey<Json> cassetteFrame{"QuavelCassetteWidget", Json()};

}  // namespace quavel::MeterKeys
