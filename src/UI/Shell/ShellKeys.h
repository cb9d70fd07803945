#pragma once
// Settings keys of the main window, its menus and the tray.

#include "Platform/SettingKey.h"

namespace quavel::ShellKeys {

// The meters drawer below the now-playing bar.
inline const SettingKey<bool> showVU{"showVU", false};
// The player's icon in the desktop's tray.
inline const SettingKey<bool> menuBarIcon{"menuBarIcon", true};
// The main window was left maximised: it opens so again.
inline const SettingKey<bool> mainMaximized{"mainWindow.maximized", false};

}  // namespace quavel::ShellKeys
