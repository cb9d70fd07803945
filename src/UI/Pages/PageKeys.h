#pragma once
// Settings keys of the library pages.

#include "Platform/SettingKey.h"

namespace quavel::PageKeys {

// The album grid shows one cover for the editions of a record.
inline const SettingKey<bool> groupEditions{"albums.groupEditions", true};

}  // namespace quavel::PageKeys
