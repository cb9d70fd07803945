#pragma once
// The icon menu that chooses where the music goes: each local audio device,
// then, when discovery has found any, the network renderers under "En la
// red" (name and, in parentheses, Chromecast or UPnP/DLNA; below a
// Chromecast that presented another certificate than the one pinned, the
// action that trusts the new one and connects), then "AirPlay…".
// The check mark follows identities, never names: the local device whose uid
// is chosen while nothing external plays, the network renderer in use, or
// AirPlay. The menu is made again each time it opens, so it lists what
// discovery knows then. Main thread.

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/AudioDevice.h"
#include "Records/NetworkDevice.h"

class QMenu;

namespace quavel {

class CastPins;
class Player;

class OutputPicker : public QToolButton {
    Q_OBJECT
public:
    struct Entry {
        enum class Kind { local, header, network, trustKey, airPlay, separator } kind = Kind::local;
        std::string title;
        bool checked = false;
        size_t index = 0;  // into the devices or the renderers
        bool operator==(const Entry&) const = default;
    };

    struct Sources {
        // The renderers discovery has found; NetworkDiscovery::shared() when empty.
        std::function<std::vector<NetworkDevice>()> discovered;
        // Opens (or brings forward) a window by its identifier.
        std::function<void(const std::string& id)> openWindow;
        // The Chromecasts' certificate pins; CastPins::shared() when empty.
        std::function<CastPins&()> pins;
    };

    // What the menu lists, in order. `active`: the network renderer in use;
    // `external`: an external renderer plays; `airPlay`: that renderer is AirPlay;
    // `keyChanged`: whether a discovered device presented a new certificate.
    static std::vector<Entry> entries(const std::vector<AudioDevice>& devices, const std::string& deviceUID,
                                      bool external, bool airPlay, const std::optional<NetworkDevice>& active,
                                      const std::vector<NetworkDevice>& discovered,
                                      const std::function<bool(const NetworkDevice&)>& keyChanged = {});
    // "Salón (UPnP/DLNA)", "Cocina (Chromecast)".
    static std::string rendererTitle(const NetworkDevice& device);

    explicit OutputPicker(Player& player, Sources sources = {}, QWidget* parent = nullptr);

    // Makes the menu from the player's state now (it is made again when it opens).
    QMenu* rebuild();

private:
    Player& player_;
    Sources sources_;
    QMenu* menu_ = nullptr;
};

}  // namespace quavel
