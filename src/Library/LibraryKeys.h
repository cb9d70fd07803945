#pragma once
// Settings keys of the library's folders.

#include "Platform/SettingKey.h"

namespace quavel::LibraryKeys {

// The music folders the user chose: path text → its bookmark (what finds the
// folder again after a rename or a remount).
inline const SettingKey<Json> folderBookmarks{"folderBookmarks", Json::object()};
// path text → the address that mounts the folder's network share again.
inline const SettingKey<Json> folderRemountURLs{"folderRemountURLs", Json::object()};

}  // namespace quavel::LibraryKeys
