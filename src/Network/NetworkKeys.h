#pragma once
// Settings keys of the network outputs.

#include "Platform/SettingKey.h"

namespace quavel::NetworkKeys {

// The sound server's sink AirPlay plays to; "" is the server's default sink.
inline const SettingKey<std::string> airPlaySink{"airplay.sink", ""};
// Cast devices' pinned certificates: device id → {"key": SHA-256 of the
// public key, "name"}, pinned on first contact (CastPins).
inline const SettingKey<Json> castCertificatePins{"cast.certificatePins", Json::object()};

// What UPnP devices are owed until they answer (UPnPOwed): device id →
// {"av", "rc", "by", "wasMuted", "volume"}.
inline const SettingKey<Json> upnpOwed{"upnp.owed", Json::object()};

}  // namespace quavel::NetworkKeys
