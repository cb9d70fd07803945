#pragma once
// Settings keys of the online information services, read afresh at each use.

#include "Platform/SettingKey.h"

namespace quavel::InfoKeys {

// Artist and album sheets and credits from the online services.
inline const SettingKey<bool> infoOnline{"infoOnline", true};
// Lyrics from the online lyrics service.
inline const SettingKey<bool> lyricsOnline{"lyricsOnline", true};

}  // namespace quavel::InfoKeys
