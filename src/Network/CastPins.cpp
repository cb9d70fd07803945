#include "Network/CastPins.h"

#include "Network/NetworkKeys.h"
#include "Platform/Crypto.h"
#include "Platform/Settings.h"

namespace quavel {

CastPins& CastPins::shared() {
    static CastPins pins(Settings::shared());
    return pins;
}

bool CastPins::admit(const std::string& deviceID, const std::string& fingerprint) {
    bool admitted = false;
    NetworkKeys::castCertificatePins.update(settings_, [&](const std::optional<Json>& current) {
        Json pins = current && current->is_object() ? *current : Json::object();
        const auto it = pins.find(deviceID);
        if (it != pins.end() && it->is_string()) {
            admitted = Crypto::equalConstantTime(it->get<std::string>(), fingerprint);
            return pins;
        }
        pins[deviceID] = fingerprint;
        admitted = true;
        return pins;
    });
    return admitted;
}

}  // namespace quavel
