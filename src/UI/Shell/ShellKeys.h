#pragma once
// Settings keys of the main window, its menus and the tray.

#include "Platform/SettingKey.h"

namespace quavel::ShellKeys {

// The meters drawer below the now-playing bar.
inline const SettingKey<bool> showVU{"showVU", false};
// The player's icon in the desktop's tray.
inline const SettingKey<bool> menuBarIcon{"menuBarIcon", true};
// Where each resizable window was left, by its identifier: {"frame": [x, y,
// width, height] of its content, not maximised; "maximized": bool}. It opens so again.
inline const SettingKey<Json> windowFrames{"windowFrames", Json::object()};

}  // namespace quavel::ShellKeys
