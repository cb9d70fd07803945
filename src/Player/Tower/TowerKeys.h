#pragma once
// Settings keys of the hi-fi tower's model.

#include "Platform/SettingKey.h"

namespace quavel::TowerKeys {

inline const SettingKey<bool> power{"tower.power", true};
// The selected input by number; only a stored integer counts.
inline const SettingKey<Json> input{"tower.input", Json()};
// The album in the CD unit and the playlist on the tape (its id's text).
inline const SettingKey<std::string> cdAlbum{"tower.cdAlbum", ""};
inline const SettingKey<std::string> tapeList{"tower.tapeList", ""};
inline const SettingKey<bool> peaks{"tower.peaks", true};
// Read loosely: a Boolean, a non-zero number or a text such as "true".
inline const SettingKey<Json> linkChannels{"tower.link", Json()};
// The equaliser's memories, one entry per slot (null when empty).
inline const SettingKey<Json> memories{"tower.memories", Json()};

}  // namespace quavel::TowerKeys
