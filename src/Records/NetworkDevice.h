#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quavel {

// A renderer found on the local network: a UPnP/DLNA media renderer or a
// Chromecast. Made by discovery, never stored on disk.
struct NetworkDevice {
    struct UPnP {
        std::string avTransport;               // absolute AVTransport control URL
        std::optional<std::string> rendering;  // RenderingControl control URL, when usable
        bool operator==(const UPnP&) const = default;
    };
    struct Cast {
        bool operator==(const Cast&) const = default;
    };
    using Kind = std::variant<UPnP, Cast>;

    std::string id;      // UPnP: the root device's UDN (else the description URL); Cast: the instance name
    std::string name;
    std::string model;   // may be empty
    std::string host;    // address text, without any IPv6 zone and without brackets
    int port = 0;
    Kind kind = Cast{};
    std::optional<std::string> iconURL;
    // The IPv6 zone (interface) of a link-local host, kept apart from `host`
    // because a link-local address cannot be reached without it; empty otherwise.
    std::string hostZone;
    // The UDN a UPnP renderer claims when another address claims it too
    // (one of them at least is an impostor); empty otherwise. Its id then
    // names its address as well.
    std::string sharedUDN;

    // "net:" + id: the output identifier under which the player lists the device.
    std::string outputUID() const { return "net:" + id; }
    // "Chromecast" or "UPnP/DLNA".
    static std::string transportName(const Kind& kind);
    std::string transportName() const { return transportName(kind); }

    const UPnP* upnp() const { return std::get_if<UPnP>(&kind); }
    bool isCast() const { return std::holds_alternative<Cast>(kind); }

    // Every field equal; the texts id, name, model and host under canonical
    // equivalence, URLs as written.
    bool operator==(const NetworkDevice& other) const;
};

// Orders a device list for display: by name (Unicode scalar values after
// canonical normalisation: case-sensitive, not locale-aware, so "Z" sorts
// before "a"), then by transport name (a Chromecast before a UPnP renderer of
// the same name); otherwise the given order is kept.
void sortForDisplay(std::vector<NetworkDevice>& devices);

}  // namespace quavel

template <>
struct std::hash<quavel::NetworkDevice> {
    size_t operator()(const quavel::NetworkDevice& d) const noexcept;
};
