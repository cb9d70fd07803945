/*
 * Carries the switch for outside access through a chain of tasks on the internet thread. Switching
 * on stores the settings and asks for the server; serverReady() loads the identity and starts TLS,
 * tlsReady() asks the router for a mapping, and mapped() or the end of the wait registers with the
 * rendezvous service. Registrations run on a second queue with copied values and post their
 * outcome back. Two generation counters mark callbacks that teardown() or a newer mapping has made
 * stale. The settings and the fingerprint are shared between threads under lock_.
 */
#include "Remote/InternetAccess.h"

#include <sys/stat.h>


#include "Info/InfoOrigins.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/Paths.h"
#include "Platform/PollThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Remote/RemoteKeys.h"

namespace quavel {
namespace {

using Kind = InternetStatus::Kind;

// All or nothing: one missing or mistyped member gives the default Info, switched off with an
// empty id, and the next switching on then makes new credentials.
InternetAccess::Info readInfo(const std::string& path) {
    const std::optional<std::string> text = AtomicFile::read(path);
    const std::optional<Json> json = text ? parseJson(*text) : std::nullopt;
    if (!json || !json->is_object()) return {};
    auto textOf = [&](const char* key) -> const Json* {
        const auto it = json->find(key);
        return it != json->end() && it->is_string() ? &*it : nullptr;
    };
    const auto enabled = json->find("enabled");
    const Json* id = textOf("id");
    const Json* secret = textOf("secret");
    const Json* pass = textOf("p12pass");
    if (enabled == json->end() || !enabled->is_boolean() || !id || !secret || !pass) return {};
    return {enabled->get<bool>(), id->get<std::string>(), secret->get<std::string>(), pass->get<std::string>()};
}

std::string rendezvousFrom(const std::string& given) {
    // A given origin that is not accepted goes straight to the fallback; the stored setting is not
    // consulted.
    if (!given.empty()) return InfoOrigins::accept(given).value_or(RemoteKeys::rendezvousOrigin.fallback);
    if (const auto setting = RemoteKeys::rendezvousOrigin.stored(Settings::shared()))
        if (const auto base = InfoOrigins::accept(*setting)) return *base;
    return RemoteKeys::rendezvousOrigin.fallback;
}

// Needs at least four octets; mapped() checks the count before calling.
std::string dotted(const std::vector<uint8_t>& o) {
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." + std::to_string(o[3]);
}

// A member of a reply body that is text, or "".
std::string textIn(const std::optional<Json>& body, const char* key) {
    if (!body || !body->is_object()) return "";
    const auto it = body->find(key);
    return it != body->end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

InternetAccess& InternetAccess::shared() {
    static InternetAccess* access = new InternetAccess(RemoteServer::shared(), Options());
    return *access;
}

InternetAccess::InternetAccess(RemoteServer& server, Options options)
    : server_(server), options_(std::move(options)), rendezvous_(rendezvousFrom(options_.rendezvous)),
      clock_(options_.clock ? *options_.clock : Clock::system()), http_(options_.http ? *options_.http : Http::shared()) {
    const std::string folder = options_.folder.empty() ? Paths::supportDir() : options_.folder;
    jsonPath_ = folder + "/internet.json";
    p12Path_ = folder + "/internet.p12";
    info_ = readInfo(jsonPath_);
    relayQueue_ = std::make_unique<SerialQueue>("Quavel.relay");
    queue_ = std::make_unique<PollThread>("Quavel.internet", clock_);
    // Attached last, because the hooks post to queue_, which must exist before the server can call
    // them.
    server_.attachInternet(this);
}

InternetAccess::~InternetAccess() {
    // Detached first so that the server stops calling in. stop() leaves the queue_ object in
    // place, so a registration that ends while relayQueue_ is being destroyed still has something
    // to post to.
    server_.attachInternet(nullptr);
    stop();
    relayQueue_.reset();
    mapping_.reset();
}

void InternetAccess::stop() {
    // Never lowered again: a registration that runs after this ends without an outcome.
    cancel_.store(true);
    queue_->stop();
}

// --- settings

InternetAccess::Info InternetAccess::info() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return info_;
}

bool InternetAccess::storedOn() const { return info().enabled; }

int InternetAccess::port() const {
    const int port = tlsPort_.load();
    // teardown() does not clear tlsPort_, so after switching off this still gives the last port
    // the listener had.
    return port ? port : options_.tlsPort;
}

void InternetAccess::save() {
    // Works from a copy, so lock_ is not held while the disk is written.
    const Info copy = info();
    const Json json = {{"enabled", copy.enabled}, {"id", copy.id}, {"secret", copy.secret}, {"p12pass", copy.p12pass}};
    const std::string folder = jsonPath_.substr(0, jsonPath_.rfind('/'));
    ::mkdir(folder.c_str(), 0700);
    AtomicFile::write(jsonPath_, json.dump(), 0600);  // errors leave the old file; nothing to tell
}

// --- reports

void InternetAccess::report(InternetStatus status) {
    // Taken now, not when the main thread gets to it, so the status travels with the settings it
    // was reported under.
    const Info copy = info();
    MainLoop::post([alive = std::weak_ptr<int>(alive_), this, status = std::move(status), copy] {
        // Guards against a report that runs after destruction. The test and the use are both on
        // the main thread, so the instance must be destroyed there too.
        if (alive.lock()) server_.state().setInternet(copy.enabled, status, copy.id);
    });
}

void InternetAccess::loadIntoState() {
    const Info copy = info();
    server_.state().setInternet(copy.enabled, {copy.enabled ? Kind::starting : Kind::off, ""}, copy.id);
}

// --- switching

void InternetAccess::setEnabled(bool on) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Changed at once, so storedOn() and accessInfo() answer by the new value before the task
        // below has run.
        info_.enabled = on;
    }
    // Switched off, the listener closes now, whatever the internet thread is
    // waiting for; a start still queued there sees the switch off.
    if (!on) server_.stopTLS();
    queue_->post([this, on] {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (info_.enabled != on) return;  // switched again meanwhile: that call's task decides
            // Made once and kept through later switching off and on, so the service goes on seeing
            // the same identifier.
            if (on && info_.id.empty()) {
                info_.id = Crypto::randomHex(16);
                info_.secret = Crypto::randomHex(24);
                info_.p12pass = Crypto::randomHex(12);
            }
        }
        // Written before the server is asked to run, so new credentials are handed to the disk
        // before they are used.
        save();
        if (!on) {
            teardown();
            return report({Kind::off, ""});
        }
        report({Kind::starting, ""});
        server_.ensureRunningForInternet();
    });
}

// Loads on first use and keeps the result. A failed load is not remembered, so the next
// serverReady() tries again. info() takes lock_ itself and the mutex is not recursive, so it has
// to be called before the lock below.
const TlsIdentity* InternetAccess::identity() {
    if (!identity_) {
        identity_ = TlsIdentity::load(p12Path_, info().p12pass);
        const std::lock_guard<std::mutex> hold(lock_);
        fingerprint_ = identity_ ? identity_->fingerprint : "";
    }
    return identity_ ? &*identity_ : nullptr;
}

void InternetAccess::serverReady() {
    queue_->post([this] {
        if (!storedOn() || info().id.empty()) return;  // off, or its switching-on task still to come
        const TlsIdentity* id = identity();
        if (!id) return report({Kind::error, Loc::translate("No se pudo crear el certificado de seguridad.")});
        server_.startTLS(*id, options_.tlsPort, kTlsAttempts);
    });
}

void InternetAccess::serverStopped() {
    queue_->post([this] {
        teardown();
        if (storedOn()) report({Kind::starting, ""});  // waits for the server to be ready again
    });
}

void InternetAccess::teardown() {
    // The listener first: releasing the mapping may wait for the router.
    server_.stopTLS();
    // Raising the counters makes callbacks already queued stale: router replies, the mapping wait
    // and registration outcomes compare the first, the repeating timer the second.
    ++mappingGeneration_;
    ++timerGeneration_;
    timerArmed_ = false;
    publicIP_.clear();
    publicPort_ = 0;
    mapping_.reset();
}

// --- the router

void InternetAccess::tlsReady(uint16_t port) {
    queue_->post([this, port] {
        tlsPort_.store(port);
        // The old mapping goes before the new one is made. The timer's generation is left alone,
        // so a timer already armed carries on with the new port.
        mapping_.reset();
        const uint64_t generation = ++mappingGeneration_;
        report({Kind::starting, ""});
        auto onReply = [this, generation](PortMapping::Reply reply) {
            // Hands the reply over to the internet thread, the only one that may touch the mapping
            // and the public address.
            queue_->post([this, generation, reply = std::move(reply)] {
                if (generation == mappingGeneration_) mapped(reply);
            });
        };
        mapping_ = options_.makeMapping ? options_.makeMapping(port, std::move(onReply))
                                        : std::make_unique<PortMapping>(port, options_.mapping, std::move(onReply));
        if (!mapping_) return report({Kind::noRouter, ""});
        // A router that stays silent may still have the port opened by hand.
        queue_->after(options_.mappingWait, [this, generation] {
            // Ends here if an address has come in. Otherwise the mapping and its generation stay
            // as they are, so a late reply still reaches mapped() and takes the place of the port
            // assumed open by hand.
            if (generation != mappingGeneration_ || !publicIP_.empty() || !mapping_) return;
            report({Kind::noRouter, ""});
            registerAndCheck(true);
            ensureTimer();
        });
    });
}

bool InternetAccess::isPublic(const std::vector<uint8_t>& o) {
    if (o.size() != 4) return false;
    return !(o[0] == 10 || o[0] == 127 || (o[0] == 100 && o[1] >= 64 && o[1] <= 127) ||
             (o[0] == 169 && o[1] == 254) || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) ||
             (o[0] == 192 && o[1] == 168));
}

void InternetAccess::mapped(const PortMapping::Reply& reply) {
    // Tested apart because isPublic() would accept four zero octets.
    const bool zero = reply.octets.size() == 4 && !(reply.octets[0] | reply.octets[1] | reply.octets[2] | reply.octets[3]);
    // Returns before storing anything, so if no address was known the wait in tlsReady() still
    // goes on to register by hand.
    if (reply.error != 0 || reply.octets.size() != 4 || zero || reply.port < 1) return report({Kind::noRouter, ""});
    // Stored even when it turns out not to be public: the filled address keeps the wait in
    // tlsReady() from trying the hand-opened route.
    publicIP_ = dotted(reply.octets);
    publicPort_ = reply.port;
    if (!isPublic(reply.octets)) return report({Kind::cgnat, publicIP_});
    registerAndCheck(false);
    ensureTimer();
}

// --- the rendezvous service

void InternetAccess::ensureTimer() {
    // Both the wait and a late router reply come here; without the flag each would start its own
    // repeating chain.
    if (timerArmed_) return;
    timerArmed_ = true;
    armTimer(timerGeneration_);
}

void InternetAccess::armTimer(uint64_t generation) {
    queue_->after(options_.reRegister, [this, generation] {
        if (generation != timerGeneration_) return;  // torn down meanwhile
        // Judged anew at each turn: by hand until the router has given an address, then with that
        // address.
        registerAndCheck(publicIP_.empty());
        armTimer(generation);
    });
}

void InternetAccess::sync() {
    // The order matters: the first wait lets posted tasks start their registrations, the second
    // lets those end.
    queue_->sync();
    relayQueue_->sync([] {});
    queue_->sync();  // the outcomes the registrations handed back
}

void InternetAccess::recheck() {
    queue_->post([this] {
        if (!storedOn()) return;
        report({Kind::starting, ""});
        // Without a TLS listener there is nothing to test: start it again.
        if (server_.tlsPort() == 0) return server_.ensureRunningForInternet();
        registerAndCheck(publicIP_.empty());
    });
}

void InternetAccess::registerAndCheck(bool manual) {
    Info copy = info();
    std::string address = manual ? "" : publicIP_;
    // By hand the router has given no outside port, so the listener's own number stands for it; it
    // is 0 until the listener has first opened, and then nothing is sent.
    const int port = manual ? tlsPort_.load() : publicPort_;
    if (port < 1 || (!manual && address.empty())) return;
    // Its outcome is told only if nothing was torn down or mapped anew
    // meanwhile: a registration still under way when access is switched off
    // must not report the port reachable after "off".
    const uint64_t generation = mappingGeneration_;
    // Everything the relay thread needs goes by value, since the address and port members belong
    // to the internet thread.
    relayQueue_->async([this, copy = std::move(copy), address = std::move(address), port, manual, generation] {
        std::optional<InternetStatus> outcome = relay(copy, address, port, manual);
        if (!outcome) return;
        queue_->post([this, generation, outcome = std::move(*outcome)] {
            if (generation == mappingGeneration_) report(outcome);
        });
    });
}

// Registers, then asks for the outside test. Beyond its arguments it reads only members fixed at
// construction and the atomic cancel_, so it needs no lock.
std::optional<InternetStatus> InternetAccess::relay(Info info, std::string address, int port, bool manual) {
    auto post = [&](const char* path, const Json& body) {
        Http::Request request;
        request.method = "POST";
        request.url = rendezvous_ + path;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body.dump();
        request.timeout = options_.requestTimeout;
        request.maxBody = 64 * 1024;
        // The body carries the secret, so it is posted to the rendezvous address alone; a redirect
        // counts as a status other than 200.
        request.followRedirects = false;
        request.cancel = &cancel_;
        return http_.perform(request);
    };
    Json body = {{"id", info.id}, {"secret", info.secret}, {"port", port}};
    if (!address.empty()) body["ip"] = address;
    const Http::Response registered = post("/api/relay/register", body);
    // Checked before the failure, so that a request cut short by stop() is not reported as an
    // error.
    if (cancel_.load()) return std::nullopt;
    if (registered.failure != Http::Failure::None)
        return InternetStatus{Kind::error, Loc::translate("No se pudo contactar con el servicio de enlace.")};
    const std::optional<Json> reply = parseJson(registered.body);
    if (registered.status != 200) {
        // By hand the port may simply not be open: the user is told to open it.
        if (manual) return InternetStatus{Kind::noRouter, ""};
        const std::string error = textIn(reply, "error");
        return InternetStatus{Kind::error,
                              error.empty() ? Loc::translate("El servicio de enlace ha rechazado el registro.") : error};
    }
    std::string shown = textIn(reply, "ip");
    // The address in the service's reply comes first, then the router's. With neither, port 47900
    // is shown as "?:47900".
    if (shown.empty()) shown = address.empty() ? "?" : address;
    const std::string target = shown + ":" + std::to_string(port);

    const Http::Response checked = post("/api/relay/check", {{"id", info.id}, {"secret", info.secret}});
    if (cancel_.load()) return std::nullopt;
    const std::optional<Json> check = parseJson(checked.body);
    // Stays false unless the service clearly says otherwise: a failed request, another status, an
    // unreadable body or a value that is not boolean all count as not reachable.
    bool reachable = false;
    if (checked.failure == Http::Failure::None && checked.status == 200 && check && check->is_object())
        if (const auto it = check->find("reachable"); it != check->end() && it->is_boolean()) reachable = it->get<bool>();
    if (reachable) return InternetStatus{Kind::reachable, target};
    // By hand, the user still has to open the port; with a mapping, the router agreed but the test
    // from outside did not get through.
    return manual ? InternetStatus{Kind::noRouter, ""} : InternetStatus{Kind::unreachable, target};
}

// --- what another computer learns

std::optional<Json> InternetAccess::accessInfo() {
    // Called on the server's thread: it never waits for the internet thread,
    // which may be busy with the router. The identity is read there before
    // the TLS listener opens; until then there is nothing to give.
    const std::lock_guard<std::mutex> hold(lock_);
    // The fingerprint outlives switching off, so the switch is tested too.
    if (!info_.enabled || info_.id.empty() || fingerprint_.empty()) return std::nullopt;
    return Json{{"id", info_.id}, {"cert", fingerprint_}};
}

}  // namespace quavel
