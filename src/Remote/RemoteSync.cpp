// The library-sharing routes under /sync/: another computer polls two
// revision numbers, fetches this library's tracks and listening state when
// they change, and sends its own favorites, plays, listens and playlists
// back. Reading and changing the stores happens on the main thread; large
// replies are encoded here, on the server's thread, from copies.
//
// Only paths the library knows are kept, whatever a peer sends, and each
// route bounds its body.

#include "API/APIContext.h"
#include "Library/Library.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteReply.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"

namespace quavel {
namespace {

constexpr size_t kSmallBody = 64 * 1024;        // one path or one event
constexpr size_t kFavoriteBody = 4 * 1024 * 1024;  // a large selection of paths

// Compact JSON with "/" written "\/", as the other computer's reader expects.
// A "/" can only stand inside a string, so replacing it in the text is exact.
std::optional<std::string> encode(const nlohmann::ordered_json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '/') out += '\\';
        out += ch;
    }
    return out;
}

std::string rawJson(const std::optional<std::string>& body) {
    // A reply that cannot be written is a failure, not an empty success.
    if (!body) return RemoteReply::error(500, "Respuesta interna no serializable");
    return RemoteReply::raw(200, "application/json", *body, false);
}

size_t bodyLimit(const std::string& path) {
    if (path == "/sync/favorite") return kFavoriteBody;
    if (path == "/sync/play" || path == "/sync/listen") return kSmallBody;
    return SIZE_MAX;
}

}  // namespace

void RemoteServer::Core::sync(uint64_t id, HTTPRequest request) {
    if (request.body.size() > bodyLimit(request.path))
        return send(id, RemoteReply::error(400, "El cuerpo no es JSON válido"));
    Json loose = Json::object();
    if (std::optional<Json> parsed = parseJson(request.body); parsed && parsed->is_object()) loose = std::move(*parsed);
    onMain([id, request = std::move(request), loose = std::move(loose)](Core& c) {
        const auto reply = [&c, id](std::string bytes) {
            c.onLoop([id, bytes = std::move(bytes)](Core& c) { c.send(id, bytes); });
        };
        Library* library = c.options.syncLibrary ? c.options.syncLibrary() : APIContext::shared().library();
        if (!library) return reply(RemoteReply::error(503, "La biblioteca aún no está lista"));
        PlayStats& stats = PlayStats::shared();
        PlaylistStore& playlists = PlaylistStore::shared();
        ListeningLog& log = ListeningLog::shared();
        const auto known = [library](const std::string& path) { return library->track(path).has_value(); };
        const std::string& path = request.path;
        const bool get = request.method == "GET", post = request.method == "POST";
        const Json ok = {{"ok", true}};

        if (get && path == "/sync/revision")
            return reply(RemoteReply::json(
                200, {{"library", library->revision()},
                      {"state", stats.revision() + playlists.revision() + log.revision()},
                      {"name", c.shownName}}));
        if (get && path == "/sync/tracks") {
            TrackList tracks = library->trackList();  // shared, not copied: the list is never changed in place
            const int64_t revision = library->revision();
            return c.onLoop([id, tracks, revision](Core& c) {
                nlohmann::ordered_json body = {{"revision", revision}, {"tracks", nlohmann::ordered_json::array()}};
                auto& list = body["tracks"];
                for (const Track& t : *tracks) list.push_back(trackToJson(t));
                c.send(id, rawJson(encode(body)));
            });
        }
        if (get && path == "/sync/state") {
            auto store = std::make_shared<const PlayStats::Store>(stats.copyStore());
            auto lists = std::make_shared<const std::vector<Playlist>>(playlists.lists());
            auto events = std::make_shared<const std::vector<ListenEvent>>(log.events());
            const int64_t revision = stats.revision() + playlists.revision();
            return c.onLoop([id, store, lists, events, revision](Core& c) {
                nlohmann::ordered_json body = {{"revision", revision}};
                body["favorites"] = nlohmann::ordered_json::array();
                for (const std::string& p : store->favorites) body["favorites"].push_back(p);
                body["plays"] = nlohmann::ordered_json::object();
                for (const auto& [p, n] : store->plays) body["plays"][p] = n;
                body["lastPlayed"] = nlohmann::ordered_json::object();
                for (const auto& [p, t] : store->lastPlayed) body["lastPlayed"][p] = t;
                body["playlists"] = nlohmann::ordered_json::array();
                for (const Playlist& l : *lists) body["playlists"].push_back(playlistToJson(l));
                body["listens"] = nlohmann::ordered_json::array();
                for (const ListenEvent& e : *events) body["listens"].push_back(listenEventToJson(e));
                c.send(id, rawJson(encode(body)));
            });
        }
        if (get && path == "/sync/access")
            // Asked on the server's thread: the identity may still be loading, and the interface must not wait for it.
            return c.onLoop([id](Core& c) {
                InternetHooks* hooks = c.internet.load();
                const std::optional<Json> access = hooks ? hooks->accessInfo() : std::nullopt;
                c.send(id, access ? RemoteReply::json(200, *access)
                                  : RemoteReply::error(404, "Acceso fuera de casa desactivado"));
            });
        if (post && path == "/sync/favorite") {
            std::vector<std::string> paths;
            if (const auto p = loose.find("paths"); p != loose.end() && p->is_array())
                for (const Json& item : *p)
                    if (item.is_string() && known(item.get<std::string>())) paths.push_back(item.get<std::string>());
            const auto on = loose.find("on");
            stats.setFavorite(paths, on != loose.end() && on->is_boolean() ? on->get<bool>() : true);
            return reply(RemoteReply::json(200, ok));
        }
        if (post && path == "/sync/play") {
            if (const auto p = loose.find("path"); p != loose.end() && p->is_string() && known(p->get<std::string>()))
                stats.recordPlay(p->get<std::string>());
            return reply(RemoteReply::json(200, ok));
        }
        if (post && path == "/sync/listen") {
            try {
                const ListenEvent event = listenEventFromJson(parseJsonOrThrow(request.body));
                if (known(event.path)) log.add(event);
            } catch (const std::exception&) {
                // Not an event: nothing is recorded, as for a path the library lacks.
            }
            return reply(RemoteReply::json(200, ok));
        }
        if (post && path == "/sync/playlists") {
            std::vector<Playlist> lists;
            try {
                const Json body = parseJsonOrThrow(request.body);
                for (const Json& item : RecordJson::arrayAt(RecordJson::object(body, "playlists"), "playlists"))
                    lists.push_back(playlistFromJson(item));
            } catch (const std::exception&) {
                return reply(RemoteReply::error(400, "Listas no válidas"));
            }
            playlists.setLists(std::move(lists));
            playlists.save();
            return reply(RemoteReply::json(200, ok));
        }
        reply(RemoteReply::error(404, "Ruta desconocida"));
    });
}

}  // namespace quavel
