// The output and favorite routes of APIRoutes: the list of outputs, the
// choice of output with the two output settings, and a track's favorite flag.

#include <cmath>

#include "API/APIRoutes.h"
#include "Player/Player.h"
#include "Stores/PlayStats.h"
#include "Platform/Text.h"
#include "Records/Loc.h"

namespace quavel::APIRoutes {
namespace {

constexpr const char* kAirPlayUID = "airplay";
constexpr const char* kAirPlayNote = "Los altavoces AirPlay se eligen en el ordenador (Reproducción \u25b8 AirPlay\u2026)";

Result refuse(int code, const std::string& message) { return {code, {{"error", message}}}; }

bool contains(const std::string& folded, const std::string& part) { return folded.find(part) != std::string::npos; }

const char* word(bool on) { return on ? "true" : "false"; }

// The network renderer a client names: exactly (uid, or whole folded name)
// first; then a part of a name, but only when no local device answers to the
// text, so that a local device wins over part of a renderer's name. Text
// that reaches two claimants of one UDN (its plain uid, or a part of a name
// whose first match is one of them) chooses neither: they are `contested`.
struct RendererChoice {
    const NetworkDevice* chosen = nullptr;
    std::vector<const NetworkDevice*> contested;
};
RendererChoice findRenderer(const std::vector<NetworkDevice>& renderers, const std::vector<AudioDevice>& local,
                            const std::string& text, const std::string& folded) {
    const auto claimants = [&](const std::string& udn, const auto& reaches) {
        RendererChoice choice;
        for (const NetworkDevice& d : renderers)
            if (d.sharedUDN == udn && reaches(d)) choice.contested.push_back(&d);
        return choice;
    };
    for (const NetworkDevice& d : renderers)
        if (!d.sharedUDN.empty() && "net:" + d.sharedUDN == text)
            return claimants(d.sharedUDN, [](const NetworkDevice&) { return true; });
    for (const NetworkDevice& d : renderers)
        if (d.outputUID() == text || Text::fold(d.name) == folded) return {&d, {}};
    for (const AudioDevice& d : local)
        if (d.uid == text || contains(Text::fold(d.name), folded)) return {};
    const auto partOfName = [&](const NetworkDevice& d) { return contains(Text::fold(d.name), folded); };
    for (const NetworkDevice& d : renderers) {
        if (!partOfName(d)) continue;
        if (d.sharedUDN.empty()) return {&d, {}};
        RendererChoice choice = claimants(d.sharedUDN, partOfName);
        if (choice.contested.size() > 1) return choice;
        return {&d, {}};
    }
    return {};
}

// Two or more renderers claiming one UDN, all reached by `text`: none is
// chosen, and the reply names them by the whole names that choose each.
Result refuseContested(const std::string& text, const std::vector<const NetworkDevice*>& claimants) {
    Json names = Json::array();
    std::string but;
    for (size_t i = 0; i + 1 < claimants.size(); ++i) {
        but += (i ? ", " : "") + claimants[i]->name;
        names.push_back(claimants[i]->name);
    }
    names.push_back(claimants.back()->name);
    return {409,
            {{"error", Loc::translate("\u00ab%@\u00bb puede ser %@ o %@, que dicen ser el mismo aparato: elige uno por su nombre completo",
                                      {text, but, claimants.back()->name})},
             {"devices", std::move(names)}}};
}

// The local device a client names: by uid, else by part of its folded name.
std::optional<AudioDevice> findLocal(const std::vector<AudioDevice>& local, const std::string& text,
                                     const std::string& folded) {
    for (const AudioDevice& d : local)
        if (d.uid == text) return d;
    for (const AudioDevice& d : local)
        if (contains(Text::fold(d.name), folded)) return d;
    return std::nullopt;
}

// The highest rate as a whole number of hertz; 0 when there is none to tell.
int64_t wholeRate(double rate) { return std::isfinite(rate) && rate > 0 && rate < 1e12 ? int64_t(rate) : 0; }

}  // namespace

Result outputs(Player& player, const std::vector<NetworkDevice>& renderers) {
    const bool airPlay = player.onAirPlay();
    const std::optional<NetworkDevice>& network = player.networkDevice();
    Json rows = Json::array();
    for (const AudioDevice& d : player.devices())
        rows.push_back({{"uid", d.uid},
                        {"name", d.name},
                        {"transport", d.transport},
                        {"channels", d.outputChannels},
                        {"max_rate", wholeRate(d.maxRate())},
                        {"current", !airPlay && d.uid == player.deviceUID()}});
    rows.push_back({{"uid", kAirPlayUID},
                    {"name", "AirPlay"},
                    {"transport", "AirPlay"},
                    {"channels", 2},
                    {"max_rate", 44100},
                    {"current", airPlay},
                    {"note", Loc::translate(kAirPlayNote)}});
    for (const NetworkDevice& d : renderers)
        rows.push_back({{"uid", d.outputUID()},
                        {"name", d.name},
                        {"transport", d.transportName()},
                        {"channels", 2},
                        {"max_rate", d.isCast() ? 96000 : 192000},
                        {"current", network && network->id == d.id}});
    const std::string current = network ? network->outputUID() : airPlay ? kAirPlayUID : player.deviceUID();
    return {200,
            {{"current", current},
             {"exclusive", player.exclusive()},
             {"auto_rate", player.autoRate()},
             {"devices", std::move(rows)}}};
}

Result setOutput(Player& player, const std::vector<NetworkDevice>& renderers, const Json& body) {
    // A member of another type than text counts as absent, so "output" stands in for it.
    std::optional<std::string> named;
    if (const Json& device = member(body, "device"); device.is_string())
        named = device.get<std::string>();
    else if (const Json& output = member(body, "output"); output.is_string())
        named = output.get<std::string>();

    std::vector<std::string> changed;
    std::optional<std::string> connecting;  // the id of a renderer chosen now
    if (named && !named->empty()) {
        const std::string& text = *named;
        const std::string folded = Text::fold(text);
        if (folded == kAirPlayUID) {
            if (!player.onAirPlay()) {
                player.startAirPlay();
                // No speaker to send to: playback stayed where it was.
                if (!player.onAirPlay()) return {409, {{"error", Loc::translate("No se encuentra ningún altavoz AirPlay")}}};
                changed.push_back(Loc::translate("salida \u2192 %@", {"AirPlay"}));
            }
        } else if (const RendererChoice choice = findRenderer(renderers, player.devices(), text, folded);
                   !choice.contested.empty()) {
            return refuseContested(text, choice.contested);
        } else if (choice.chosen) {
            const NetworkDevice chosen = *choice.chosen;
            if (!player.networkDevice() || player.networkDevice()->id != chosen.id) {
                player.startNetwork(chosen);
                connecting = chosen.id;
                changed.push_back(Loc::translate("salida \u2192 %@ (%@)", {chosen.name, chosen.transportName()}));
            }
        } else if (const auto device = findLocal(player.devices(), text, folded)) {
            // Choosing a local device also ends external output, a connection
            // still under way included, so that counts as a change too.
            const bool external = player.renderer() || player.connectingNetwork();
            if (device->uid != player.deviceUID() || external) {
                player.setDeviceUID(device->uid);
                changed.push_back(Loc::translate("salida \u2192 %@", {device->name}));
            }
        } else {
            Json names = Json::array();
            for (const AudioDevice& d : player.devices()) names.push_back(d.name);
            return {404, {{"error", Loc::translate("No encuentro la salida \u00ab%@\u00bb", {text})}, {"devices", std::move(names)}}};
        }
    }

    if (const auto on = readBool(member(body, "exclusive")); on && *on != player.exclusive()) {
        player.setExclusive(*on);
        changed.push_back(Loc::translate("exclusivo \u2192 %@", {word(*on)}));
    }
    if (const auto on = readBool(member(body, "auto_rate")); on && *on != player.autoRate()) {
        player.setAutoRate(*on);
        changed.push_back(Loc::translate("frecuencia autom\u00e1tica \u2192 %@", {word(*on)}));
    }
    Result result{200, {{"ok", true}, {"changed", changed}}};
    result.withStatus = true;
    if (connecting) {
        // The reply waits for the connection: a device that cannot be used
        // (a Cast device whose certificate is refused, one that does not
        // answer) is an error naming the reason the player reported, the
        // output as it was. Another choice made meanwhile is no error of this
        // one, and the reply never waits for a connection to another device.
        result.settle = [&player, id = *connecting, connected = result]() -> std::optional<Result> {
            if (player.connectingNetwork() && player.connectingID() == id) return std::nullopt;
            if (player.connectingNetwork()) return connected;
            const std::optional<NetworkDevice>& now = player.networkDevice();
            const std::optional<std::string>& reason = player.lastError();
            if ((now && now->id == id) || !reason) return connected;
            Result refused{409, {{"error", *reason}}};
            refused.withStatus = true;
            return refused;
        };
    }
    return result;
}

Result favorite(Player& player, const std::vector<Track>& tracks, PlayStats& stats, const Json& body) {
    std::optional<Track> chosen;
    if (const auto id = readInt(member(body, "track_id"))) {
        // An id the library lacks is a miss, never the current track.
        for (const Track& t : tracks)
            if (t.id == *id) {
                chosen = t;
                break;
            }
        if (!chosen) return refuse(404, Loc::translate("Ninguna pista de la biblioteca tiene el track_id %@", {std::to_string(*id)}));
    } else {
        chosen = player.currentTrack();
    }
    if (!chosen) return refuse(404, Loc::translate("No hay pista (ni suena nada ni se indic\u00f3 track_id)"));

    const bool now = stats.isFavorite(chosen->path);
    const bool wanted = readBool(member(body, "favorite")).value_or(!now);
    if (wanted != now) stats.toggleFavorite(chosen->path);
    Json shown = track(*chosen, stats);
    shown["favorite"] = wanted;
    return {200, {{"ok", true}, {"track", std::move(shown)}}};
}

}  // namespace quavel::APIRoutes
