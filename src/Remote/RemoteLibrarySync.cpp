// The sync pass of the remote library client: two revision numbers every
// 10 s, the track list and the listening state only when theirs changed,
// the outside-access record once, and the way out when the other computer
// does not answer at home (its port may have moved; else the outside
// address from the rendezvous service) and back home again.

#include <arpa/inet.h>

#include "Info/InfoUrl.h"
#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/RemotePin.h"
#include "Platform/SerialQueue.h"
#include "Records/ListenEvent.h"
#include "Records/Loc.h"
#include "Records/Track.h"
#include "Remote/RemoteLibrary.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"

namespace quavel {
namespace {

constexpr double kAccessRetry = 60;      // seconds between two asks for the access record
constexpr double kAccessRefresh = 3600;  // seconds before a known record is asked for again from home
constexpr double kLookupSpacing = 20;  // seconds between two rendezvous lookups
// Counted in successful passes: at the default 10 s interval, six come to about a minute.
constexpr int kProbeEvery = 6;         // passes from outside between two looks at the home address

// A missing or non-integer value reads as 0. That differs from the initial -1, so the first pass
// still fetches the lists; after that a steady 0 counts as unchanged.
int64_t integerIn(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A numeric IPv4 or IPv6 address and nothing else: it becomes the pinned host.
bool isAddressLiteral(const std::string& text) {
    // Sixteen bytes hold the larger of the two results, an IPv6 address. inet_pton resolves
    // nothing, so a host name such as "example.org" is refused.
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace

// Lets one pass run at a time. A call during a pass is dropped, not remembered, even with `tracks`
// set, so code that needs a fresh pass clears syncing_ first.
void RemoteLibrary::refreshNow(bool tracks) {
    if (!server_ || syncing_) return;
    syncing_ = true;
    emit changed();
    pass(tracks, generation_);
}

// One pass is a chain: revisions, tracks, state, access record, at times a look at home, then
// endPass(). The steps are written last to first because each lambda captures the one that follows
// it. With `tracks` set, both lists are fetched whatever their revisions say.
void RemoteLibrary::pass(bool tracks, uint64_t generation) {
    perform(*syncQueue_, requestTo("/sync/revision"), [this, tracks, generation](const Http::Response& r) {
        // Returning without endPass() is right here: whoever raised generation_ has already
        // cleared syncing_, which may by now belong to a newer pass.
        if (generation != generation_) return;
        if (r.failure != Http::Failure::None || r.status != 200) return passFailed(generation, r.status == 401);
        std::optional<Json> body = parseJson(r.body);
        // An array is taken as an object without keys, so both revisions read as 0 instead of
        // failing the pass.
        if (body && body->is_array()) body = Json::object();
        if (!body || !body->is_object()) return passFailed(generation, false);
        const int64_t libraryRev = integerIn(*body, "library");
        const int64_t stateRev = integerIn(*body, "state");
        online_ = true;
        lastError_.reset();
        emit changed();

        auto afterState = [this, generation] {
            learnAccess(generation, [this, generation] {
                // Passes at home count too, so the first look at home may come early: after a
                // switch at 10 polls, the second pass from outside reaches 12 and probes.
                ++polls_;
                if (viaInternet_ && polls_ % kProbeEvery == 0) return probeHome(generation, [this, generation] {
                    endPass(generation);
                });
                endPass(generation);
            });
        };
        auto fetchState = [this, tracks, stateRev, generation, afterState] {
            if (!tracks && stateRev == seenStateRev_) return afterState();
            perform(*syncQueue_, requestTo("/sync/state"), [this, stateRev, generation, afterState](const Http::Response& s) {
                if (generation != generation_) return;
                if (s.failure != Http::Failure::None || s.status != 200) return passFailed(generation, s.status == 401);
                const std::optional<Json> state = parseJson(s.body);
                // A missing key or a wrong type makes the JSON library throw. Caught here, it
                // becomes an ordinary failed pass and does not reach the event loop.
                try {
                    if (!state) throw std::runtime_error("not JSON");
                    applyState(*state);
                } catch (const std::exception&) {
                    return passFailed(generation, false);
                }
                // Recorded after the state is applied, so a failed fetch is tried again. The
                // number is the one read at the start of the pass: a change made since then shows
                // up as a new revision next time, at worst costing a second fetch.
                seenStateRev_ = stateRev;
                afterState();
            });
        };
        if (!tracks && libraryRev == seenLibraryRev_) return fetchState();
        // The list can be large: read and decoded off the main thread.
        syncQueue_->async([this, request = requestTo("/sync/tracks"), libraryRev, generation, fetchState,
                           alive = std::weak_ptr<int>(alive_)] {
            // The request was built on the main thread when the job was captured, since
            // requestTo() reads the pairing. The worker uses just that copy and the HTTP client.
            const Http::Response t = http_.perform(request);
            std::optional<std::vector<Track>> decoded;
            if (t.failure == Http::Failure::None && t.status == 200) {
                try {
                    const std::optional<Json> json = parseJson(t.body);
                    if (json && json->is_object() && json->contains("revision") && json->at("revision").is_number_integer() &&
                        json->contains("tracks") && json->at("tracks").is_array()) {
                        std::vector<Track> list;
                        list.reserve(json->at("tracks").size());
                        // One item that cannot be decoded discards the whole list, so the library
                        // is not replaced by part of one.
                        for (const Json& item : json->at("tracks")) list.push_back(trackFromJson(item));
                        decoded = std::move(list);
                    }
                } catch (const std::exception&) {
                    decoded.reset();
                }
            }
            const bool forgotten = t.failure == Http::Failure::None && t.status == 401;
            MainLoop::post([this, alive, decoded = std::move(decoded), forgotten, libraryRev, generation,
                            fetchState]() mutable {
                // This job bypasses perform(), so it has to make the alive check itself, before
                // reading any member.
                if (!alive.lock() || generation != generation_) return;
                if (!decoded) return passFailed(generation, forgotten);
                if (library_) library_->applyRemote(std::move(*decoded));
                seenLibraryRev_ = libraryRev;
                fetchState();
            });
        });
    });
}

// Everything is decoded into local lists before a store is touched, so an exception in any part
// leaves all three stores as they were. Favorites, plays, last-played times and playlists are
// required; without "listens" an empty list is mirrored.
void RemoteLibrary::applyState(const Json& state) {
    if (!state.is_object()) throw std::runtime_error("not an object");
    std::vector<std::string> favorites;
    for (const Json& p : state.at("favorites")) favorites.push_back(p.get<std::string>());
    std::unordered_map<std::string, int64_t> plays;
    for (const auto& [path, n] : state.at("plays").items()) plays[path] = n.get<int64_t>();
    std::unordered_map<std::string, double> lastPlayed;
    for (const auto& [path, t] : state.at("lastPlayed").items()) lastPlayed[path] = t.get<double>();
    std::vector<Playlist> lists;
    for (const Json& p : state.at("playlists")) lists.push_back(playlistFromJson(p));
    std::vector<ListenEvent> listens;
    if (const auto l = state.find("listens"); l != state.end())
        for (const Json& e : *l) listens.push_back(listenEventFromJson(e));
    if (!installed_) return;  // only a paired client shows another computer's state
    (options_.stats ? *options_.stats : PlayStats::shared()).mirror(favorites, plays, lastPlayed);
    (options_.playlists ? *options_.playlists : PlaylistStore::shared()).mirror(std::move(lists));
    (options_.log ? *options_.log : ListeningLog::shared()).mirror(listens);
}

void RemoteLibrary::endPass(uint64_t generation) {
    if (generation != generation_) return;
    syncing_ = false;
    emit changed();
}

// Decides what follows a failed pass: give up when the computer no longer knows the token, try a
// newly announced port, or try the outside address. syncing_ stays set during the search, so timer
// ticks cannot start a second pass meanwhile.
void RemoteLibrary::passFailed(uint64_t generation, bool forgotten) {
    if (generation != generation_) return;
    const std::string name = server_ ? server_->name : "";
    // The computer did answer, so looking for it elsewhere would not help. The pairing and the
    // timer stay, and later ticks ask again.
    if (forgotten) {
        online_ = false;
        lastError_ = Loc::translate("«%@» ha olvidado este ordenador. Vuelve a emparejarlo.", {name});
        syncing_ = false;
        emit changed();
        return;
    }
    auto noAnswer = [this, generation, name] {
        if (generation != generation_) return;
        online_ = false;
        lastError_ =
            Loc::translate("«%@» no responde. ¿Está encendido, con Quavel abierta y el mando activado?", {name});
        syncing_ = false;
        emit changed();
    };
    auto outside = [this, generation, noAnswer] {
        fallbackToInternet(generation, [this, generation, noAnswer](bool switched) {
            if (generation != generation_) return;
            if (!switched) return noAnswer();
            // Must be cleared first, or refreshNow() would take the failed pass for a running one
            // and return.
            syncing_ = false;
            refreshNow(true);
        });
    };
    // Already outside, the port announced at home is of no use; a new lookup may show that the
    // outside address changed.
    if (viaInternet_ || !server_) return outside();
    // At home the server may have come back on another port: its announcement carries the current one.
    options_.browser->resolve(name, [this, generation, outside](std::optional<Address> address) {
        if (generation != generation_ || !server_) return;
        // With 8080 stored, an announced 8080 is the port that just failed, so the way out is
        // tried. An announced 9090 is stored and tried at once. Should that fail too, the next
        // lookup finds the ports equal, which ends the retries at home.
        if (!address || address->port == server_->port) return outside();
        Server moved = *server_;
        moved.port = address->port;
        store(moved);
        setServer(moved);
        install();
        syncing_ = false;
        refreshNow(true);
    });
}

// Never fails the pass: without a usable answer the record stays as it was and next() still runs.
// Only a stale generation stops the chain.
void RemoteLibrary::learnAccess(uint64_t generation, std::function<void()> next) {
    if (!server_) return next();
    const double now = clock_.monotonic();
    // A known record is asked for again now and then from home: the other
    // computer may have made a new certificate, and a stale pin would keep it
    // out of reach from outside for good.
    if (server_->access && (viaInternet_ || now - lastAccessTry_ <= kAccessRefresh)) return next();
    // Without a record, the next ask waits until more than 60 s have passed since the last one.
    // The time is noted before the answer comes, so failed asks are spaced as well.
    if (now - lastAccessTry_ <= kAccessRetry) return next();
    lastAccessTry_ = now;
    perform(*syncQueue_, requestTo("/sync/access"), [this, generation, next](const Http::Response& r) {
        if (generation != generation_) return;
        if (r.failure == Http::Failure::None && r.status == 200 && server_) {
            const std::optional<Json> json = parseJson(r.body);
            if (json && json->is_object() && json->contains("id") && json->at("id").is_string() &&
                json->contains("cert") && json->at("cert").is_string()) {
                Server updated = *server_;  // the record as it is now, not as it was when asked
                updated.access = Access{json->at("id").get<std::string>(), json->at("cert").get<std::string>()};
                // An unchanged record causes no file write and no signal. install() is not needed
                // either way, as the hooks hold no part of the access record.
                if (updated != *server_) {
                    store(updated);
                    setServer(updated);
                }
            }
        }
        next();
    });
}

// Reports true only after the client has switched to a new outside address. It needs the access
// record, learned earlier while the other computer could be reached.
void RemoteLibrary::fallbackToInternet(uint64_t generation, std::function<void(bool)> done) {
    if (!server_ || !server_->access) return done(false);
    const double now = clock_.monotonic();
    // Lookups that failed count too. After one at 0 s, a call at 20 s is still turned down and one
    // at 21 s goes out.
    if (now - lastLookup_ <= kLookupSpacing) return done(false);
    lastLookup_ = now;
    Http::Request r;
    r.url = rendezvous_ + "/api/relay/lookup?id=" + InfoUrl::encodeQuery(server_->access->id);
    r.timeout = 10;
    // The expected reply is a small object with an address and a port, so the body is capped at
    // 65536 bytes. The request is not built by requestTo(), which keeps the pairing cookie from
    // the rendezvous service.
    r.maxBody = 64 * 1024;
    r.followRedirects = false;
    perform(*syncQueue_, std::move(r), [this, generation, done](const Http::Response& reply) {
        if (generation != generation_ || !server_ || !server_->access) return done(false);
        if (reply.failure != Http::Failure::None || reply.status != 200) return done(false);
        const std::optional<Json> json = parseJson(reply.body);
        if (!json || !json->is_object() || !json->contains("ip") || !json->at("ip").is_string() ||
            !json->contains("port") || !json->at("port").is_number_integer())
            return done(false);
        const std::string ip = json->at("ip").get<std::string>();
        const int64_t port = json->at("port").get<int64_t>();
        // Outside input becomes the host the cookie goes to: an address literal and a real port only.
        if (!isAddressLiteral(ip) || port < 1 || port > 65535) return done(false);
        const bool v6 = ip.find(':') != std::string::npos;
        const std::string base = "https://" + (v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port);
        // A true result makes passFailed() start a new pass at once. Accepting the same address
        // again would repeat a failure that has just happened.
        if (internetBase_ == base) return done(false);  // the outside address that just failed
        internetBase_ = base;
        viaInternet_ = true;
        // The pin takes the bare address, without brackets or port. It is set before done(true)
        // leads to the first request to that address.
        RemotePin::set(RemotePin::Pin{ip, server_->access->cert});
        install();
        emit changed();
        done(true);
    });
}

// Asks the home address directly, since currentBase() now gives the outside one. The short timeout
// limits how long an absent home computer holds up the pass, and no answer counts as no error:
// next() runs either way.
void RemoteLibrary::probeHome(uint64_t generation, std::function<void()> next) {
    if (!server_ || !viaInternet_) return next();
    Http::Request r;
    r.url = server_->base() + "/sync/revision";
    r.timeout = 3;
    r.followRedirects = false;
    r.headers.emplace_back("Cookie", "quavel_remote=" + server_->token);
    perform(*syncQueue_, std::move(r), [this, generation, next](const Http::Response& reply) {
        if (generation != generation_) return;
        if (reply.failure == Http::Failure::None && reply.status == 200) goHome();
        next();
    });
}

void RemoteLibrary::goHome() {
    // Cleared before install() so that the hooks copy the home address. The seen revisions stay,
    // because it is the same computer and its numbers still compare.
    internetBase_.reset();
    viaInternet_ = false;
    RemotePin::set(std::nullopt);
    install();
    emit changed();
}

}  // namespace quavel
