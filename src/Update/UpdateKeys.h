#pragma once
// Settings keys of the updater.

#include "Platform/SettingKey.h"

namespace quavel::UpdateKeys {

inline const SettingKey<bool> checkAtLaunch{"checkUpdatesAtLaunch", true};
// Where the signed feed is fetched from (tests point it at a fake on loopback).
inline const SettingKey<std::string> feedURL{"updateFeedURL", "https://quavel.example/update/version.json"};
// When the feed was last read, an ISO 8601 UTC time.
inline const SettingKey<std::string> lastCheck{"updateLastCheck", ""};
// The build the user chose to skip: no automatic check offers it again.
inline const SettingKey<std::string> skippedBuild{"updateSkippedBuild", ""};

}  // namespace quavel::UpdateKeys
