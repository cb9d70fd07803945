/*
 * Keeps one certificate key per device id in the settings and decides whether a presented key is
 * accepted. admit pins the first key, accepts a match and refuses a different one, remembering it
 * in memory; trustNewKey turns that key into the pin, and forget drops both. Pins are edited
 * through the setting's update call, while the mutex covers just the refused keys and is released
 * before changed is emitted.
 */
#include "Network/CastPins.h"

#include <algorithm>

#include "Network/NetworkKeys.h"
#include "Platform/Crypto.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

// A device's entry: {"key", "name"}; a bare key text is an entry without a name.
std::string keyOf(const Json& entry) {
    if (entry.is_string()) return entry.get<std::string>();
    if (entry.is_object())
        if (const auto key = entry.find("key"); key != entry.end() && key->is_string()) return key->get<std::string>();
    return {};
}

std::string nameOf(const Json& entry) {
    if (entry.is_object())
        if (const auto name = entry.find("name"); name != entry.end() && name->is_string())
            return name->get<std::string>();
    return {};
}

// Anything stored that is not an object counts as no pins, so the find and erase calls below work
// on an object.
Json pinsIn(const std::optional<Json>& stored) { return stored && stored->is_object() ? *stored : Json::object(); }

}  // namespace

CastPins::CastPins(Settings& settings) : settings_(&settings) {}

Settings& CastPins::settings() const { return settings_ ? *settings_ : Settings::shared(); }

std::string CastPins::refusal() {
    return Loc::translate("su certificado ha cambiado desde la primera conexión; puede ser otro aparato. Si es el "
                          "tuyo, elige «Confiar en el certificado nuevo» en el botón de salida del reproductor "
                          "completo (Ver ▸ Reproductor completo)");
}

CastPins& CastPins::shared() {
    // Never deleted, so it outlives static destruction at exit.
    static CastPins* pins = new CastPins;
    return *pins;
}

bool CastPins::admit(const std::string& deviceID, const std::string& name, const std::string& fingerprint) {
    bool admitted = false;
    bool learnt = false;  // a new pin, or a name for one
    NetworkKeys::castCertificatePins.update(settings(), [&](const std::optional<Json>& current) {
        Json pins = pinsIn(current);
        const auto it = pins.find(deviceID);
        if (it != pins.end()) {
            const std::string key = keyOf(*it);
            // An entry without a readable key counts as unpinned and falls through to be pinned
            // anew.
            if (!key.empty()) {
                admitted = Crypto::equalConstantTime(key, fingerprint);
                // A pin kept without its device's name learns it.
                learnt = admitted && nameOf(*it).empty() && !name.empty();
                if (learnt) *it = Json{{"key", key}, {"name", name}};
                // On a mismatch the set goes back as it was, so a refused key does not replace the
                // pin here.
                return pins;
            }
        }
        pins[deviceID] = Json{{"key", fingerprint}, {"name", name}};
        admitted = learnt = true;
        return pins;
    });
    {
        const std::lock_guard lock(mutex_);
        if (admitted) offered_.erase(deviceID);
        else offered_[deviceID] = fingerprint;
    }
    // A match that teaches no name emits nothing, so ordinary reconnects stay quiet. The mutex,
    // which is not recursive, is free by now, so a slot may call keyChanged.
    if (!admitted || learnt) emit changed();
    return admitted;
}

bool CastPins::keyChanged(const std::string& deviceID) const {
    const std::lock_guard lock(mutex_);
    return offered_.count(deviceID) > 0;
}

void CastPins::trustNewKey(const std::string& deviceID) {
    std::string key;
    {
        const std::lock_guard lock(mutex_);
        const auto it = offered_.find(deviceID);
        if (it == offered_.end()) return;
        key = it->second;
        // Taken out under the same lock as the lookup, so one offer is used once; without an offer
        // nothing changes.
        offered_.erase(it);
    }
    NetworkKeys::castCertificatePins.update(settings(), [&](const std::optional<Json>& current) {
        Json pins = pinsIn(current);
        const auto it = pins.find(deviceID);
        // The name survives the key change; with no earlier pin it stays empty until admit learns
        // it.
        const std::string name = it == pins.end() ? std::string() : nameOf(*it);
        pins[deviceID] = Json{{"key", key}, {"name", name}};
        return pins;
    });
    emit changed();
}

void CastPins::forget(const std::string& deviceID) {
    {
        const std::lock_guard lock(mutex_);
        offered_.erase(deviceID);
    }
    NetworkKeys::castCertificatePins.update(settings(), [&](const std::optional<Json>& current) {
        Json pins = pinsIn(current);
        pins.erase(deviceID);
        return pins;
    });
    emit changed();
}

std::vector<CastPins::Pinned> CastPins::pinned() const {
    const Json pins = pinsIn(NetworkKeys::castCertificatePins.stored(settings()));
    std::vector<Pinned> out;
    for (auto it = pins.begin(); it != pins.end(); ++it)
        if (!keyOf(it.value()).empty()) out.push_back({it.key(), nameOf(it.value())});
    // Devices without a name sort first, and equal names keep the order they were read in.
    std::stable_sort(out.begin(), out.end(), [](const Pinned& a, const Pinned& b) { return a.name < b.name; });
    return out;
}

}  // namespace quavel
