/*
 * Holds the pairing with another computer and routes the local stores through it. attach()
 * restores a saved pairing and pairWith() makes a new one; both set server_, then call install()
 * and start a pass with refreshNow(true). install() gives the cache and the cover store an address
 * and token to fetch with, and gives the statistics, log and playlist stores sinks that post
 * changes back. Answers return to the main loop, where alive_ guards against a destroyed object
 * and generation_ against a pairing that has since ended. disconnect() forgets the pairing and
 * takes the hooks out again.
 */
#include "Remote/RemoteLibrary.h"

#include <unistd.h>

#include <QTimer>

#include <algorithm>

#include "API/APIRoutes.h"
#include "Engine/LocalCache.h"
#include "Info/InfoOrigins.h"
#include "Info/InfoUrl.h"
#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/PathText.h"
#include "Platform/Paths.h"
#include "Platform/RemotePin.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"
#include "Records/ListenEvent.h"
#include "Records/Loc.h"
#include "Records/Playlist.h"
#include "Remote/InternetAccess.h"
#include "Remote/RemoteBrowser.h"
#include "Remote/RemoteKeys.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"

namespace quavel {
namespace {

constexpr double kRequestTimeout = 60;

std::string systemComputerName() {
    // The buffer starts zeroed and its last byte is kept out of the call, so a name cut short
    // still ends in a terminator.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
    return "";
}

// A base given in the options wins over the stored setting. Whichever is chosen must pass
// InfoOrigins::accept, else the built-in address is used, so lookups have a base even with a bad
// setting.
std::string rendezvousBase(const std::string& given) {
    const std::string chosen = given.empty() ? RemoteKeys::rendezvousOrigin.stored(Settings::shared()).value_or("")
                                             : given;
    return InfoOrigins::accept(chosen).value_or(RemoteKeys::rendezvousOrigin.fallback);
}

}  // namespace

// --- the record

std::string RemoteLibrary::Server::base() const {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Json RemoteLibrary::Server::toJson() const {
    Json json = {{"name", name}, {"host", host}, {"port", port}, {"token", token}};
    // The key is left out when no record is known yet, and fromJson() reads its absence the same
    // way.
    if (access) json["access"] = {{"id", access->id}, {"cert", access->cert}};
    return json;
}

std::optional<RemoteLibrary::Server> RemoteLibrary::Server::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    // The returned pointers point into `json`; the strings are copied out when the Server is
    // built.
    auto text = [&](const char* key) -> const Json* {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? &*it : nullptr;
    };
    const Json *name = text("name"), *host = text("host"), *token = text("token");
    const auto port = json.find("port");
    if (!name || !host || !token || port == json.end() || !port->is_number_integer()) return std::nullopt;
    Server s{name->get<std::string>(), host->get<std::string>(), port->get<int>(), token->get<std::string>(), {}};
    // The access record is optional and taken whole or not at all: with a missing "cert", say, the
    // pairing still loads and learnAccess() can ask for the record again.
    if (const auto a = json.find("access"); a != json.end() && a->is_object()) {
        const auto id = a->find("id"), cert = a->find("cert");
        if (id != a->end() && id->is_string() && cert != a->end() && cert->is_string())
            s.access = Access{id->get<std::string>(), cert->get<std::string>()};
    }
    return s;
}

// --- the object

RemoteLibrary& RemoteLibrary::shared() {
    // Created on first use and not deleted, so the destructor does not run for this instance at
    // exit.
    static RemoteLibrary* client = new RemoteLibrary(Options());
    return *client;
}

// options_ is declared first in the class and so initialized first; the store path, the HTTP
// client, the clock and the rendezvous base are all read from it. No request goes out here: the
// timer stands still until install().
RemoteLibrary::RemoteLibrary(Options options)
    : options_(std::move(options)),
      storePath_(options_.storePath.empty() ? Paths::supportDir() + "/remote-library.json" : options_.storePath),
      http_(options_.http ? *options_.http : Http::shared()),
      clock_(options_.clock ? *options_.clock : Clock::system()),
      rendezvous_(rendezvousBase(options_.rendezvous)), timer_(new QTimer(this)),
      syncQueue_(std::make_unique<SerialQueue>("Quavel.sync")),
      postQueue_(std::make_unique<SerialQueue>("Quavel.syncPost")),
      pairQueue_(std::make_unique<SerialQueue>("Quavel.pair")) {
    if (!options_.browser) options_.browser = makeAvahiRemoteBrowser();
    if (!options_.computerName) options_.computerName = systemComputerName;
    timer_->setInterval(int(options_.syncInterval * 1000));
    // A tick passes false, so the lists are fetched only when their revision changed. A tick that
    // falls into a running pass does nothing, because refreshNow() returns while syncing_ is set.
    connect(timer_, &QTimer::timeout, this, [this] { refreshNow(false); });
}

RemoteLibrary::~RemoteLibrary() {
    // Answers waiting in the main loop hold a weak reference to this token. Once it is gone they
    // return without touching the object.
    alive_.reset();
    if (installed_) uninstall();
}

// A missing file, text that is not JSON and a record without its required fields all give nothing,
// which attach() treats as not paired.
std::optional<RemoteLibrary::Server> RemoteLibrary::storedServer() const {
    const std::optional<std::string> text = AtomicFile::read(storePath_);
    const std::optional<Json> json = text ? parseJson(*text) : std::nullopt;
    return json ? Server::fromJson(*json) : std::nullopt;
}

std::optional<std::string> RemoteLibrary::storedServerName() const {
    const auto s = storedServer();
    return s ? std::optional<std::string>(s->name) : std::nullopt;
}

void RemoteLibrary::store(const std::optional<Server>& server) {
    if (!server) {
        ::unlink(storePath_.c_str());
        return;
    }
    // The token opens the other computer's library: readable by this user only.
    AtomicFile::write(storePath_, server->toJson().dump(), 0600);
}

// Changes memory and notifies, no more. Callers that want the change kept call store() too, and
// install() after it, because the download hooks hold copies of the address and token.
void RemoteLibrary::setServer(std::optional<Server> server) {
    server_ = std::move(server);
    emit changed();
}

std::string RemoteLibrary::currentBase() const {
    if (internetBase_) return *internetBase_;
    return server_ ? server_->base() : "";
}

// Every request to the paired computer: the current base, the cookie, and
// the pin when the base is the outside address.
Http::Request RemoteLibrary::requestTo(const std::string& path) const {
    Http::Request r;
    r.url = currentBase() + path;
    r.timeout = kRequestTimeout;
    // The request carries the pairing cookie, so it stays with the base chosen here and does not
    // go where a redirect points.
    r.followRedirects = false;
    if (server_) r.headers.emplace_back("Cookie", "quavel_remote=" + server_->token);
    RemotePin::handle(r);
    return r;
}

// Runs the blocking request on the queue and hands the answer to `done` on the main thread.
// Failures arrive there as well, so callers must look at the response. Only the object's life is
// checked here; callers whose work belongs to one pairing compare generation_ themselves. An empty
// `done` is allowed.
void RemoteLibrary::perform(SerialQueue& queue, Http::Request request, Done done) {
    queue.async([http = &http_, request = std::move(request), done = std::move(done),
                 alive = std::weak_ptr<int>(alive_)]() mutable {
        Http::Response response = http->perform(request);
        MainLoop::post([alive, done = std::move(done), response = std::move(response)] {
            if (alive.lock() && done) done(response);
        });
    });
}

void RemoteLibrary::attach(Library* library) {
    // Kept even when nothing is stored, since a later pairing switches this library over.
    library_ = library;
    std::optional<Server> stored = storedServer();
    if (!stored) return;
    seenLibraryRev_ = seenStateRev_ = -1;
    setServer(stored);
    install();
    // Starts with the stored address at once instead of waiting for the lookup below, which can
    // take many seconds.
    refreshNow(true);
    // The address may have changed since pairing; the announced service
    // follows the computer. (Its address, not its ".local" name: nothing may
    // resolve those names here.)
    const uint64_t generation = generation_;
    if (!options_.browser) return;
    options_.browser->resolve(stored->name, [this, generation, name = stored->name](std::optional<Address> address) {
        if (!address || address->host.empty() || generation != generation_ || !server_ || server_->name != name ||
            address->host == server_->host)
            return;
        Server updated = *server_;
        updated.host = address->host;
        store(updated);
        setServer(updated);
        install();
    });
}

// --- hooks

void RemoteLibrary::install() {
    // The base and token are copied into the cache and cover hooks, which then work without
    // reading server_. The price is that install() must run again whenever either changes, as
    // after a move, a new pairing or a switch between home and outside.
    if (!server_) return;
    const std::string base = currentBase();
    const std::string token = server_->token;
    LocalCache& cache = options_.cache ? *options_.cache : LocalCache::shared();
    ArtworkStore& artwork = options_.artwork ? *options_.artwork : ArtworkStore::shared();
    PlayStats& stats = options_.stats ? *options_.stats : PlayStats::shared();
    PlaylistStore& playlists = options_.playlists ? *options_.playlists : PlaylistStore::shared();
    ListeningLog& log = options_.log ? *options_.log : ListeningLog::shared();

    cache.setRemote([base, token](const std::string& path) -> std::optional<Http::Request> {
        Http::Request r;
        r.url = base + "/file?path=" + InfoUrl::encodeQuery(PathText::toText(path));
        r.timeout = kRequestTimeout;
        r.headers.emplace_back("Cookie", "quavel_remote=" + token);
        return r;  // the cache applies the pin itself
    });
    // Captures the address of the Http object itself, not of this object, so a cover fetch does
    // not depend on the client's members.
    artwork.setRemoteArt([base, token, http = &http_](const std::string& albumKey, int size) {
        return fetchCover(*http, base, token, albumKey, size);
    });
    // The sinks look up the pairing when they run, not when installed.
    const auto alive = std::weak_ptr<int>(alive_);
    // post() reads server_, which belongs to the main thread, so the sink hops there first and
    // uses `this` only after the alive check. A play recorded after an address change thus goes to
    // the new address.
    stats.setRemoteSink([this, alive](const std::string& kind, const nlohmann::json& body) {
        MainLoop::post([this, alive, kind, body] {
            if (alive.lock()) post("/sync/" + kind, body);
        });
    });
    log.setRemoteSink([this, alive](const ListenEvent& event) {
        MainLoop::post([this, alive, event] {
            // The trip through text yields the Json type that post() takes.
            if (alive.lock()) post("/sync/listen", Json::parse(listenEventToJson(event).dump()));
        });
    });
    playlists.setRemoteSink([this, alive](const std::vector<Playlist>& lists) {
        MainLoop::post([this, alive, lists] {
            if (alive.lock()) postPlaylists(lists);
        });
    });
    installed_ = true;
    timer_->start();  // installing again restarts the period
}

// Blocks the calling thread and uses nothing but its arguments, which is what lets it run on any
// thread. A size of 120 is asked for as 300, while 600 stays 600.
std::optional<std::string> RemoteLibrary::fetchCover(const Http& http, const std::string& base,
                                                     const std::string& token, const std::string& albumKey, int size) {
    Http::Request r;
    r.url = base + "/art?album_id=" + APIRoutes::albumID(albumKey) + "&size=" + std::to_string(std::max(size, 300));
    r.timeout = kRequestTimeout;
    r.headers.emplace_back("Cookie", "quavel_remote=" + token);
    RemotePin::handle(r);
    const Http::Response response = http.perform(r);
    if (response.failure != Http::Failure::None || response.status != 200) return std::nullopt;
    return response.body;
}

void RemoteLibrary::uninstall() {
    timer_->stop();
    LocalCache& cache = options_.cache ? *options_.cache : LocalCache::shared();
    ArtworkStore& artwork = options_.artwork ? *options_.artwork : ArtworkStore::shared();
    PlayStats& stats = options_.stats ? *options_.stats : PlayStats::shared();
    PlaylistStore& playlists = options_.playlists ? *options_.playlists : PlaylistStore::shared();
    ListeningLog& log = options_.log ? *options_.log : ListeningLog::shared();
    // The hooks go before the stores return to their own data, so nothing that happens during that
    // return can be sent to the other computer.
    cache.setRemote({});
    artwork.setRemoteArt({});
    stats.setRemoteSink({});
    playlists.setRemoteSink({});
    log.setRemoteSink({});
    // Each store goes back to what its own file holds (empty when it holds nothing readable).
    stats.stopMirroring();
    playlists.stopMirroring();
    log.stopMirroring();
    installed_ = false;
}

void RemoteLibrary::post(const std::string& path, const Json& body) {
    if (!server_) return;
    Http::Request r = requestTo(path);
    r.method = "POST";
    r.headers.emplace_back("Content-Type", "application/json");
    // By default dump() throws on text that is not valid UTF-8. With `replace`, a badly encoded
    // path or title gets a substitute character and the post still goes out.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    perform(*postQueue_, std::move(r), {});  // best effort: the answer is not read
}

void RemoteLibrary::postPlaylists(const std::vector<Playlist>& lists) {
    // Whole snapshots replace the other side's lists: never two in flight,
    // and only the newest waits, so an older one cannot land last.
    if (playlistPostRunning_) {
        nextPlaylists_ = lists;
        return;
    }
    if (!server_) return;
    nlohmann::ordered_json body = {{"playlists", nlohmann::ordered_json::array()}};
    for (const Playlist& p : lists) body["playlists"].push_back(playlistToJson(p));
    Http::Request r = requestTo("/sync/playlists");
    r.method = "POST";
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    playlistPostRunning_ = true;
    // perform() calls this for failed posts too, so the flag cannot stay up after a lost
    // connection and block later snapshots.
    perform(*postQueue_, std::move(r), [this](const Http::Response&) {
        playlistPostRunning_ = false;
        // The waiting slot is emptied before the call, which raises the flag again for its own
        // post. After a disconnect that call finds no server_ and the snapshot is dropped.
        if (auto next = std::exchange(nextPlaylists_, std::nullopt)) postPlaylists(*next);
    });
}

// --- discovery

void RemoteLibrary::startBrowsing() {
    if (browsing_ || !options_.browser) return;
    browsing_ = true;
    // Each report replaces the whole list. This computer's own announcement is taken out by name,
    // so it is not offered for pairing with itself.
    options_.browser->browse([this](std::vector<std::string> names) {
        const std::string own = options_.computerName();
        std::vector<Found> list;
        for (std::string& name : names)
            if (name != own) list.push_back({std::move(name)});
        std::stable_sort(list.begin(), list.end(), [](const Found& a, const Found& b) { return a.id < b.id; });
        found_ = std::move(list);
        emit changed();
    });
}

void RemoteLibrary::stopBrowsing() {
    // browsing_ is set only when a browser exists, and endBrowser() clears it before letting the
    // browser go, so the call below has an object to work on. The names found so far are kept.
    if (!browsing_) return;
    browsing_ = false;
    options_.browser->stop();
}

void RemoteLibrary::endBrowser() {
    // Must come before the reset, as stopping needs the browser. From then on startBrowsing()
    // returns at once and pair() ends without an attempt.
    stopBrowsing();
    options_.browser.reset();
}

// --- pairing

void RemoteLibrary::pair(const Found& found, const std::string& code, std::function<void()> done) {
    // Resolves the name first, then asks for the token in pairWith(). A failed attempt changes
    // lastError_ but leaves an existing pairing in force.
    lastError_.reset();
    emit changed();
    const auto alive = std::weak_ptr<int>(alive_);
    if (!options_.browser) {
        if (done) done();
        return;
    }
    options_.browser->resolve(found.id, [this, alive, found, code, done](std::optional<Address> address) {
        if (!alive.lock()) return;
        if (!address) {
            lastError_ = Loc::translate("No encuentro «%@» en la red.", {found.id});
            emit changed();
            if (done) done();
            return;
        }
        pairWith(found, code, *address, done);
    });
}

// The computer is reached at the address its announcement resolved to: its
// ".local" host name needs a resolver for such names, which a plain system
// does not have. Its name stays what the user sees.
void RemoteLibrary::pairWith(const Found& found, const std::string& code, const Address& address,
                             std::function<void()> done) {
    // Only digits are sent, so a code typed as "123 456" goes out as "123456".
    std::string digits;
    for (const char c : code)
        if (c >= '0' && c <= '9') digits += c;
    std::string name = options_.computerName();
    if (name.empty()) name = Loc::translate("Ordenador");
    // The token stays empty until the answer brings it, and the access record is learned later by
    // a sync pass. The name must be the announced one, because later lookups resolve it.
    Server candidate{found.id, address.host, address.port, "", std::nullopt};
    // Built by hand because requestTo() would address the computer paired now, if there is one,
    // and send it the current cookie.
    Http::Request r;
    r.method = "POST";
    r.url = candidate.base() + "/pair";
    r.headers = {{"Content-Type", "application/json"}};
    // "kind" tells the other computer's remote window what this device is.
    r.body = Json{{"code", digits}, {"name", name}, {"kind", "computer"}}.dump();
    r.timeout = kRequestTimeout;
    r.followRedirects = false;
    perform(*pairQueue_, std::move(r), [this, candidate, done](const Http::Response& response) mutable {
        // Captures by reference, so it is valid only inside this callback. Each failure path
        // returns through it, which reports the error and calls done() once.
        auto fail = [&](std::string message) {
            lastError_ = std::move(message);
            emit changed();
            if (done) done();
        };
        // Status 0 stands for no HTTP answer. Other statuses but 200 are answers, whose own
        // "error" text is shown when there is one.
        if (response.status == 0) {
            // A sentence for the user; what the connection said follows as a detail.
            std::string message = Loc::translate("No se pudo conectar con «%@». Comprueba que Quavel está abierto en "
                                                 "ese ordenador y que los dos están en la misma red.",
                                                 {candidate.name});
            if (!response.error.empty()) message += " (" + response.error + ")";
            return fail(std::move(message));
        }
        if (response.status != 200) {
            const std::optional<Json> body = parseJson(response.body);
            if (body && body->is_object())
                if (const auto e = body->find("error"); e != body->end() && e->is_string())
                    return fail(e->get<std::string>());
            return fail(Loc::translate("No se pudo emparejar (%@).", {std::to_string(response.status)}));
        }
        // The first cookie must be "quavel_remote" with a value.
        const std::string header = response.header("Set-Cookie").value_or("");
        // From "quavel_remote=abc; Path=/" this keeps "quavel_remote=abc", and the token becomes
        // "abc". Without a semicolon the whole header is taken. The split is at the first equals
        // sign, so a token may contain more of them.
        const std::string first = header.substr(0, header.find(';'));
        const size_t equals = first.find('=');
        if (equals == std::string::npos || first.substr(0, equals) != "quavel_remote" || equals + 1 == first.size())
            return fail(Loc::translate("El otro ordenador no ha devuelto la llave de acceso."));
        candidate.token = first.substr(equals + 1);

        ++generation_;  // anything still under way belongs to the previous pairing
        // The old pass will find its generation stale and return without clearing this flag. Left
        // set, it would make the refreshNow() below, and every later one, do nothing.
        syncing_ = false;
        store(candidate);
        setServer(candidate);
        // Revisions of two computers are unrelated. An equal number left from the previous one
        // would make its lists pass for current.
        seenLibraryRev_ = seenStateRev_ = -1;
        // Cleared before install(), since currentBase() prefers the outside address and the hooks
        // would copy the previous computer's.
        internetBase_.reset();
        viaInternet_ = false;
        // A time this far back makes the waiting periods count as over, so the first ask and the
        // first lookup are not held up.
        lastAccessTry_ = lastLookup_ = -1e300;
        RemotePin::set(std::nullopt);
        if (library_) library_->useRemote(candidate.name);
        install();
        refreshNow(true);
        emit changed();
        if (done) done();
    });
}

void RemoteLibrary::sync() {
    // Waits for an empty job on each queue in turn, which gets its turn after the work queued
    // before it. Requests that an answer's handler starts later are not covered.
    for (SerialQueue* queue : {syncQueue_.get(), postQueue_.get(), pairQueue_.get()}) queue->sync([] {});
}

void RemoteLibrary::disconnect() {
    if (server_) {
        // Built while server_ and the outside address are still there. The finished request
        // carries its own URL and cookie, so it can go out after both are cleared.
        Http::Request r = requestTo("/unpair");
        r.method = "POST";
        perform(*postQueue_, std::move(r), {});
    }
    // Makes answers still on their way stale; syncing_ is cleared here because their pass will no
    // longer do it.
    ++generation_;
    syncing_ = false;
    store(std::nullopt);
    server_.reset();
    online_ = false;
    internetBase_.reset();
    viaInternet_ = false;
    RemotePin::set(std::nullopt);
    uninstall();
    if (library_) library_->useRemote(std::nullopt);
    emit changed();
}

}  // namespace quavel
