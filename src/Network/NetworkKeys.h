#pragma once
// Settings keys of the network outputs.

#include "Platform/SettingKey.h"

namespace quavel::NetworkKeys {

// The sound server's sink AirPlay plays to; "" is the server's default sink.
inline const SettingKey<std::string> airPlaySink{"airplay.sink", ""};
// Cast devices' pinned certificates: device id → SHA-256 of the public key,
// pinned on first contact.
inline const SettingKey<Json> castCertificatePins{"cast.certificatePins", Json::object()};

}  // namespace quavel::NetworkKeys
