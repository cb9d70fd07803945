// The route table of the phone remote's server: the page, its manifest and
// icons, the pairing state and pairing are open to every peer of the home
// network; everything else needs a paired device's cookie.

#include "API/APIContext.h"
#include "Library/ArtworkStore.h"
#include "Library/CoverImage.h"
#include "Library/Library.h"
#include "Platform/Crypto.h"
#include "Platform/DecimalInteger.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteHelpers.h"
#include "Remote/RemotePage.h"
#include "Remote/RemoteReply.h"

namespace quavel {
namespace {

bool isIcon(const std::string& path) {
    return path == "/icon.png" || path == "/apple-touch-icon.png" || path == "/apple-touch-icon-precomposed.png";
}

// The cover size asked for: 600 when missing or unreadable, else within 80 … 1600.
int coverSize(const APIRoutes::Query& query) {
    const auto it = query.find("size");
    if (it == query.end()) return 600;
    const std::optional<int64_t> size = parseDecimalInteger(it->second);
    if (!size) {
        // Digits past the 64-bit range are still a number, and a large one.
        const std::string_view digits = std::string_view(it->second).substr(it->second.starts_with('+') ? 1 : 0);
        const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        return allDigits ? 1600 : 600;
    }
    return int(std::clamp<int64_t>(*size, 80, 1600));
}

// The app's cover for an album by its public id, on the main thread.
void appCover(std::string albumID, int size, std::function<void(RemoteServer::Cover)> done) {
    Library* library = APIContext::shared().library();
    const Album* album = nullptr;
    if (library)
        for (const Album& a : library->albums())
            if (APIRoutes::albumID(a.id()) == albumID) {
                album = &a;
                break;
            }
    if (!album || album->tracks().empty()) return done({});
    ArtworkStore::shared().imageAsync(album->tracks().front(), size, nullptr,
                                      [done = std::move(done)](std::optional<QImage> image) {
                                          RemoteServer::Cover cover{true, std::nullopt};
                                          if (image) cover.jpeg = CoverImage::encodeJpeg(*image);
                                          done(std::move(cover));
                                      });
}

std::optional<Json> appStatus() {
    Player* player = APIContext::shared().player();
    if (!player) return std::nullopt;
    return APIRoutes::status(*player);
}

}  // namespace

bool RemoteServer::Core::isPublic(const HTTPRequest& head) const {
    if (head.method == "GET")
        return head.path == "/" || head.path == "/index.html" || head.path == "/manifest.webmanifest" ||
               isIcon(head.path) || head.path == "/session";
    return head.method == "POST" && head.path == "/pair";
}

// Runs once the header block is read, before any body: a request that needs
// a paired device and shows none is answered here, so an unpaired peer can
// make the server hold no more than a header block. False once answered.
bool RemoteServer::Core::checkHead(uint64_t id) {
    Connection& c = connections.at(id);
    const HTTPRequest& head = c.intake.head();
    // A chunked body cannot be read here; taking it as empty would run the route on nothing.
    if (head.headers.count("transfer-encoding")) {
        send(id, RemoteReply::error(400, "Transfer-Encoding no admitido; envía Content-Length"));
        return false;
    }
    c.device = device(head);
    // A paired device's request or stream is never taken for another; its
    // address is known on the device's behalf until it is unpaired.
    if (c.device) admission.keep(id, c.device->id);
    // From the internet only a paired device gets any answer at all.
    if (c.external && !c.device) {
        close(id);
        return false;
    }
    if (!isPublic(head) && !c.device) {
        send(id, RemoteReply::error(401, "Este dispositivo no está emparejado"));
        return false;
    }
    // What every peer may reach needs a few bytes of body at most (a pairing
    // code and a name): a larger one is refused before it is read.
    const uint64_t body = head.contentLength().value_or(0);  // read by the intake already
    if (isPublic(head) && body > kPublicBody) {
        send(id, RemoteReply::error(413, "La petición es demasiado grande"));
        return false;
    }
    // The bodies being read at once share one budget, so many large requests
    // together cannot take the memory of the computer.
    if (body > options.bodyBudget - std::min(options.bodyBudget, bodiesReserved)) {
        send(id, RemoteReply::error(503, "El mando está ocupado; vuelve a intentarlo en un momento"));
        return false;
    }
    c.bodyReserved = size_t(body);
    bodiesReserved += c.bodyReserved;
    return true;
}

void RemoteServer::Core::handle(uint64_t id, HTTPRequest request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    if (get && (path == "/" || path == "/index.html"))
        return send(id, RemoteReply::raw(200, "text/html; charset=utf-8", RemotePage::html(), false));
    if (get && path == "/manifest.webmanifest")
        return send(id, RemoteReply::raw(200, "application/manifest+json", RemotePage::manifest(), false));
    if (get && isIcon(path)) return icon(id);
    if (get && path == "/session") {
        const std::optional<RemoteDevice>& d = connections.at(id).device;
        return send(id, RemoteReply::json(200, {{"paired", d.has_value()}, {"name", d ? d->name : ""}}));
    }
    if (request.method == "POST" && path == "/pair") return pair(id, request);
    // From here on the head showed a paired device (checkHead).
    if (get && path == "/events") return openEvents(id);
    if (get && path == "/art") return art(id, request);
    if (get && path == "/file") return sendFile(id, request);
    if (path.starts_with("/sync/")) return sync(id, std::move(request));
    if (request.method == "POST" && path == "/unpair") return unpair(id, request);
    if (path.starts_with("/api/v1/")) return bridge(id, std::move(request));
    send(id, RemoteReply::error(404, "Ruta desconocida"));
}

void RemoteServer::Core::icon(uint64_t id) {
    onMain([id](Core& c) {
        std::optional<std::string> png = c.options.icon ? c.options.icon() : RemotePage::iconPNG();
        c.onLoop([id, png = std::move(png)](Core& c) {
            c.send(id, png ? RemoteReply::raw(200, "image/png", *png, true) : RemoteReply::raw(404, "image/png", "", true));
        });
    });
}

void RemoteServer::Core::art(uint64_t id, const HTTPRequest& request) {
    const auto album = request.query.find("album_id");
    std::string albumID = album == request.query.end() ? "" : album->second;
    const int size = coverSize(request.query);
    onMain([id, albumID = std::move(albumID), size](Core& c) {
        auto done = [weak = c.weak(), id](Cover cover) {
            if (auto core = weak.lock())
                core->onLoop([id, cover = std::move(cover)](Core& c) {
                    if (!cover.albumFound) return c.send(id, RemoteReply::raw(404, "text/plain", "", false));
                    c.send(id, cover.jpeg ? RemoteReply::raw(200, "image/jpeg", *cover.jpeg, true)
                                          : RemoteReply::raw(404, "image/jpeg", "", true));
                });
        };
        if (c.options.cover) c.options.cover(albumID, size, std::move(done));
        else appCover(albumID, size, std::move(done));
    });
}

void RemoteServer::Core::unpair(uint64_t id, const HTTPRequest& request) {
    if (const auto token = RemoteHelpers::cookieToken(request)) {
        const std::string device = Crypto::sha256Hex(*token);
        std::erase_if(store.devices, [&](const RemoteDevice& d) { return d.id == device; });
        saveStore();
        admission.forget(device);
        // Access that is given up ends now, live status included.
        closeStreams([&](const Connection& s) { return s.device && s.device->id == device; });
    }
    send(id, RemoteReply::json(200, {{"ok", true}},
                               {"Set-Cookie: quavel_remote=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"}));
}

void RemoteServer::Core::bridge(uint64_t id, HTTPRequest request) {
    Json body = Json::object();
    if (!request.body.empty()) {
        std::optional<Json> parsed = parseJson(request.body);
        if (!parsed || !parsed->is_object()) return send(id, RemoteReply::error(400, "El cuerpo no es JSON válido"));
        body = std::move(*parsed);
    }
    const auto origin = request.headers.find("origin");
    const auto host = request.headers.find("host");
    // A page served under another name (a rebound DNS name) must not reach the
    // player. Over TLS the name is the public address, and a rebound name
    // would fail the certificate first.
    const bool tls = connections.at(id).tls;
    if (!tls && host != request.headers.end() && !RemoteHelpers::hostIsOurs(host->second, ownNames))
        return send(id, RemoteReply::error(403, "Origen no permitido"));
    if (request.method != "GET" && origin != request.headers.end() && host != request.headers.end() &&
        origin->second != (tls ? "https://" : "http://") + host->second)
        return send(id, RemoteReply::error(403, "Origen no permitido"));
    std::string apiPath = request.path.substr(4);
    if (apiPath == "/v1/reindex") return send(id, RemoteReply::error(403, "No disponible desde el mando"));
    const bool post = request.method == "POST";
    auto done = [weak = weak(), id, post](int code, Json reply) {
        if (auto core = weak.lock())
            core->onLoop([id, code, reply = std::move(reply), post](Core& c) {
                // Phones see the effect of a command at once, not at the next tick.
                if (post)
                    c.loop->after(0.1, [weak = c.weak()] {
                        if (auto core = weak.lock(); core && !core->sse.empty()) core->pushNow();
                    });
                c.send(id, RemoteReply::json(code, reply));
            });
    };
    const Dispatch dispatch = options.dispatch ? options.dispatch : Dispatch(APIRoutes::dispatch);
    dispatch(std::move(request.method), std::move(apiPath), std::move(request.query), std::move(body),
             std::move(done));
}

// The status for the event streams, on the main thread.
std::optional<Json> remoteStatus(const RemoteServer::Options& options) {
    return options.status ? options.status() : appStatus();
}

}  // namespace quavel
