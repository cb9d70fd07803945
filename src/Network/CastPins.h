#pragma once
// The certificate key each Chromecast showed the first time it was reached,
// by device id: a later connection presenting another key is refused. Kept
// in the settings (NetworkKeys::castCertificatePins: id → SHA-256 of the
// public key, in hexadecimal). Thread-safe through the settings' lock.

#include <string>

namespace quavel {

class Settings;

class CastPins {
public:
    explicit CastPins(Settings& settings) : settings_(settings) {}
    // The app's pins, in the shared settings.
    static CastPins& shared();

    // True when `fingerprint` is the device's pinned one, or the device has
    // none yet (it is then pinned); false when it differs.
    bool admit(const std::string& deviceID, const std::string& fingerprint);

private:
    Settings& settings_;
};

}  // namespace quavel
