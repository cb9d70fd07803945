#pragma once
// Settings keys of the library pages.

#include "Platform/SettingKey.h"

namespace quavel::PageKeys {

// The album grid shows one cover for the editions of a record.
inline const SettingKey<bool> groupEditions{"albums.groupEditions", true};
// The parts of their room that a track table's title, artist and album columns
// take, as the user last dragged them (a list of three; none: equal parts).
inline const SettingKey<Json> trackColumnShares{"tracks.columnShares", Json()};

}  // namespace quavel::PageKeys
