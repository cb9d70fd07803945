#pragma once
// Settings keys of the user's stores.

#include "Platform/SettingKey.h"

namespace quavel::StoreKeys {

// Whether the play queue is kept across launches; read afresh on every use.
inline const SettingKey<bool> rememberQueue{"rememberQueue", true};

}  // namespace quavel::StoreKeys
