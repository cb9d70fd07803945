/*
 * Builds the output menu in two steps. entries() turns the devices, the discovered renderers and
 * the player's state into a flat list of rows without touching a widget; rebuild() takes that list
 * and makes one action, separator or section per row. A row refers to its device by index, so both
 * steps must work on the same vectors. Choosing a row calls the player, and the check marks catch
 * up when the menu is next rebuilt on opening.
 */
#include "UI/PlayerViews/OutputPicker.h"

#include <QMenu>

#include <variant>

#include "Network/CastPins.h"
#include "Network/NetworkDiscovery.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {

// A device or renderer name from the system or the network shows as it is:
// an "&" is not a mnemonic.
QString menuText(const std::string& text) { return QString::fromStdString(text).replace('&', QStringLiteral("&&")); }

}  // namespace

std::string OutputPicker::rendererTitle(const NetworkDevice& device) {
    const bool cast = std::holds_alternative<NetworkDevice::Cast>(device.kind);
    return device.name + (cast ? " (Chromecast)" : " (UPnP/DLNA)");
}

std::vector<OutputPicker::Entry> OutputPicker::entries(const std::vector<AudioDevice>& devices,
                                                       const std::string& deviceUID, bool external, bool airPlay,
                                                       const std::optional<NetworkDevice>& active,
                                                       const std::vector<NetworkDevice>& discovered,
                                                       const std::function<bool(const NetworkDevice&)>& keyChanged) {
    using K = Entry::Kind;
    std::vector<Entry> out;
    // The chosen uid alone is not enough: while an external renderer plays, no local row is
    // checked.
    for (size_t i = 0; i < devices.size(); ++i)
        out.push_back({K::local, devices[i].name, !external && devices[i].uid == deviceUID, i});
    if (!discovered.empty()) {
        out.push_back({K::separator, {}, false, 0});
        out.push_back({K::header, Loc::translate("En la red"), false, 0});
        for (size_t i = 0; i < discovered.size(); ++i) {
            out.push_back({K::network, rendererTitle(discovered[i]), active && active->id == discovered[i].id, i});
            // The trust row carries the same index as the network row above it, so both lead to
            // the same device.
            if (keyChanged && keyChanged(discovered[i]))
                out.push_back({K::trustKey, Loc::translate("Confiar en el certificado nuevo de %@", {discovered[i].name}),
                               false, i});
        }
    }
    out.push_back({K::separator, {}, false, 0});
    out.push_back({K::airPlay, "AirPlay\u2026", airPlay, 0});
    return out;
}

OutputPicker::OutputPicker(Player& player, Sources sources, QWidget* parent)
    : QToolButton(parent), player_(player), sources_(std::move(sources)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(22, 22));
    setIcon(Symbols::icon("airplayaudio", Graphite::text(), 22));
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setToolTip(QString::fromStdString(Loc::translate("Elegir la salida de audio")));
    menu_ = new QMenu(this);
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &OutputPicker::rebuild);
    // Fills the menu before its first opening; later openings go through aboutToShow.
    rebuild();
}

QMenu* OutputPicker::rebuild() {
    // Clearing deletes the actions the menu made itself, and their connections with them, so no
    // pointer to a row may be kept across a rebuild.
    menu_->clear();
    // Local copies: the row indexes below stay valid whatever discovery or the player reports in
    // the meantime.
    const std::vector<AudioDevice> devices = player_.devices();
    const std::vector<NetworkDevice> found =
        sources_.discovered ? sources_.discovered() : NetworkDiscovery::shared().devices();
    const auto& renderer = player_.renderer();
    CastPins& pins = sources_.pins ? sources_.pins() : CastPins::shared();
    const std::vector<Entry> list =
        entries(devices, player_.deviceUID(), renderer != nullptr, player_.onAirPlay(), player_.networkDevice(), found,
                [&pins](const NetworkDevice& d) { return d.isCast() && pins.keyChanged(d.id); });
    for (const Entry& e : list) {
        using K = Entry::Kind;
        if (e.kind == K::separator) {
            menu_->addSeparator();
            continue;
        }
        if (e.kind == K::header) {
            menu_->addSection(QString::fromStdString(e.title));
            continue;
        }
        QAction* a = menu_->addAction(menuText(e.title));
        // Only the row in use is checkable. Clicking it makes Qt flip its mark, which the next
        // rebuild sets again from the player's state.
        a->setCheckable(e.checked);
        a->setChecked(e.checked);
        // The handlers run after this method has returned, so they capture the uid or device by
        // value. The pins are captured by reference and must outlive the menu's actions.
        switch (e.kind) {
            case K::local:
                connect(a, &QAction::triggered, this, [this, uid = devices[e.index].uid] { player_.setDeviceUID(uid); });
                break;
            case K::network:
                connect(a, &QAction::triggered, this, [this, device = found[e.index]] { player_.startNetwork(device); });
                break;
            case K::trustKey:
                // The user vouches for the renewed certificate: it becomes the pin, and the device is used.
                connect(a, &QAction::triggered, this, [this, &pins, device = found[e.index]] {
                    pins.trustNewKey(device.id);
                    player_.startNetwork(device);
                });
                break;
            case K::airPlay:
                connect(a, &QAction::triggered, this, [this] {
                    player_.startAirPlay();
                    if (sources_.openWindow) sources_.openWindow("airplay");
                });
                break;
            // Separators and headers have already been handled above and never get here.
            default: break;
        }
    }
    return menu_;
}

}  // namespace quavel
