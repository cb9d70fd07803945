#pragma once
// Settings keys of the phone remote and the access from outside the home.

#include "Platform/SettingKey.h"

namespace quavel::RemoteKeys {

// The rendezvous service's base, accepted as InfoOrigins accepts a base
// (tests point it at loopback).
inline const SettingKey<std::string> rendezvousOrigin{"remote.origin.rendezvous", "https://relay.quavel.app"};
// When set, each new pairing code is also written to this file (0600), and
// the remote is not announced on the network: a harness drives this run and
// learns the codes this way. "" for everyone else.
inline const SettingKey<std::string> pairingCodeFile{"remote.pairingCodeFile", ""};

}  // namespace quavel::RemoteKeys
