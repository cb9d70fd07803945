#pragma once
// Settings keys of the user's stores.

#include "Platform/SettingKey.h"

namespace quavel::StoreKeys {

// Whether the play queue is kept across launches; read afresh on every use.
inline const SettingKey<bool> rememberQueue{"rememberQueue", true};
// Where the kept queue stood: its index (only a stored integer counts, a
// fraction is none) and the position in that track in seconds.
inline const SettingKey<Json> queueIndex{"queueIndex", Json()};
inline const SettingKey<double> queuePosition{"queuePosition", 0};

}  // namespace quavel::StoreKeys
