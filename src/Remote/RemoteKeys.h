#pragma once
// Settings keys of the phone remote and the access from outside the home.

#include "Platform/SettingKey.h"

namespace quavel::RemoteKeys {

// The rendezvous service's base, accepted as InfoOrigins accepts a base
// (tests point it at loopback).
inline const SettingKey<std::string> rendezvousOrigin{"remote.origin.rendezvous", "https://relay.quavel.app"};

}  // namespace quavel::RemoteKeys
