#pragma once
// The certificate key each Chromecast showed the first time it was reached,
// by device id: a later connection presenting another key is refused, never
// taken silently. The key it presented instead is kept (for this run) so
// that the user can look at the device and trust the new key, which Cast
// devices do present when they renew their self-signed certificate; a pin
// can also be forgotten. Kept in the settings
// (NetworkKeys::castCertificatePins: id → {"key": SHA-256 of the public key
// in hexadecimal, "name": the device's name when pinned}).
//
// Thread-safe: the pins through the settings' lock, the refused keys under
// their own. `changed` is emitted on the thread that made the change (the
// main thread, where connections and views run).

#include <QObject>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quavel {

class Settings;

class CastPins : public QObject {
    Q_OBJECT
public:
    struct Pinned {
        std::string deviceID;
        std::string name;
        bool operator==(const Pinned&) const = default;
    };

    explicit CastPins(Settings& settings);
    // The app's pins, in whatever settings are the shared ones when each is used.
    static CastPins& shared();

    // True when `fingerprint` is the device's pinned one, or the device has
    // none yet (it is then pinned, with `name`); false when it differs, and
    // the offered key is then kept for trustNewKey().
    bool admit(const std::string& deviceID, const std::string& name, const std::string& fingerprint);
    // Whether the device offered another key than its pinned one in this run.
    bool keyChanged(const std::string& deviceID) const;
    // The user trusts the key the device offered last: it becomes the pin.
    void trustNewKey(const std::string& deviceID);
    // Forgets the device's pin; its next key is pinned on first use.
    void forget(const std::string& deviceID);
    // The devices with a pin, by name.
    std::vector<Pinned> pinned() const;
    // Why a device whose key is not its pin is refused, and where the user
    // trusts the new key (the output button of the full player), in the
    // session's language.
    static std::string refusal();

signals:
    // A pin was made, learnt its device's name, was trusted anew or
    // forgotten, or a key was refused.
    void changed();

private:
    CastPins() = default;
    Settings& settings() const;

    Settings* settings_ = nullptr;  // none: Settings::shared()
    mutable std::mutex mutex_;
    std::map<std::string, std::string> offered_;  // guarded by mutex_: id → the key refused last
};

}  // namespace quavel
