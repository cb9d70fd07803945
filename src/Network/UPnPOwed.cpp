#include "Network/UPnPOwed.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "Network/NetworkKeys.h"
#include "Platform/Settings.h"

namespace quavel {
namespace {

constexpr int kAskEveryMs = 2000;  // a device owed that no renderer drives is asked this often
// Media tokens kept for each device: the track it plays, the next one it was
// given, and a few before them.
constexpr size_t kOursKept = 8;
// An ask unanswered this long ran out its time at a device that takes the
// request and does not answer.
constexpr std::chrono::seconds kRunOut{1};

const char* byName(UPnPOwed::Quiet::By by) {
    switch (by) {
    case UPnPOwed::Quiet::By::Mute: return "mute";
    case UPnPOwed::Quiet::By::Volume: return "volume";
    case UPnPOwed::Quiet::By::Nothing: break;
    }
    return "nothing";
}

std::string text(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Its media token, when a URL is one of the media server's.
std::optional<std::string> mediaToken(const std::string& url) {
    const size_t at = url.find("/m/");
    if (at == std::string::npos) return std::nullopt;
    return url.substr(at + 3, url.find('/', at + 3) - at - 3);
}

}  // namespace

UPnPOwed::UPnPOwed(Settings& settings, std::shared_ptr<UPnPControl> control)
    : settings_(settings), control_(std::move(control)) {
    load();
}

UPnPOwed::~UPnPOwed() = default;

UPnPOwed& UPnPOwed::shared() {
    static UPnPOwed* owed = [] {
        auto* made = new UPnPOwed(Settings::shared(), UPnPControl::network());
        made->timer_ = std::make_unique<QTimer>();
        made->timer_->setInterval(kAskEveryMs);
        QObject::connect(made->timer_.get(), &QTimer::timeout, [made] { made->payUndriven(); });
        made->keepAsking();
        return made;
    }();
    return *owed;
}

void UPnPOwed::load() {
    const std::optional<Json> stored = NetworkKeys::upnpOwed.stored(settings_);
    if (!stored || !stored->is_object()) return;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const Json& entry = it.value();
        if (!entry.is_object()) continue;
        Debt d;
        d.av = text(entry, "av");
        d.rc = text(entry, "rc");
        const std::string by = text(entry, "by");
        d.quiet.by = by == "mute" ? Quiet::By::Mute : by == "volume" ? Quiet::By::Volume : Quiet::By::Nothing;
        const auto wasMuted = entry.find("wasMuted");
        d.quiet.wasMuted = wasMuted != entry.end() && wasMuted->is_boolean() && wasMuted->get<bool>();
        d.quiet.volume = text(entry, "volume");
        const auto stop = entry.find("stop");
        d.stop = stop != entry.end() && stop->is_boolean() && stop->get<bool>();
        d.control = control_;
        if (d.rc.empty()) d.quiet = Quiet{};
        if (d.av.empty() || (d.rc.empty() && !d.stop)) continue;
        if (const auto ours = entry.find("ours"); ours != entry.end() && ours->is_array())
            for (const Json& token : *ours)
                if (token.is_string() && ours_[it.key()].size() < kOursKept)
                    ours_[it.key()].push_back(token.get<std::string>());
        debts_[it.key()] = std::move(d);
    }
}

void UPnPOwed::store() {
    Json all = Json::object();
    for (const auto& [id, d] : debts_) {
        const auto ours = ours_.find(id);
        all[id] = Json{{"av", d.av},
                       {"rc", d.rc},
                       {"by", byName(d.quiet.by)},
                       {"wasMuted", d.quiet.wasMuted},
                       {"volume", d.quiet.volume},
                       {"stop", d.stop},
                       {"ours", ours == ours_.end() ? Json::array() : Json(ours->second)}};
    }
    NetworkKeys::upnpOwed.update(settings_, [&](const std::optional<Json>&) { return all.empty() ? Json() : all; });
}

void UPnPOwed::give(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control,
                    UPnPControl::Order order) {
    owe(device, quiet, std::move(control));
    if (debts_.count(device.id)) send(device.id, order);
}

void UPnPOwed::stop(const NetworkDevice& device, std::shared_ptr<UPnPControl> control, UPnPControl::Order order) {
    const auto* upnp = device.upnp();
    if (!upnp) return;
    Debt& d = debts_[device.id];
    d.av = upnp->avTransport;
    if (upnp->rendering) d.rc = *upnp->rendering;
    d.control = std::move(control);
    d.stop = true;
    store();
    keepAsking();
    sendStop(device.id, order);
}

void UPnPOwed::sendStop(const std::string& deviceID, UPnPControl::Order order) {
    Debt& d = debts_.at(deviceID);
    const uint64_t stops = ++d.stops;
    d.control->send(
        d.av, "AVTransport", "Stop", {{"InstanceID", "0"}},
        [this, alive = std::weak_ptr<bool>(alive_), deviceID, stops](const UPnPSoap::Reply& r) {
            if (r.status != 0 && alive.lock()) stopped(deviceID, stops);
        },
        nullptr, order);
}

void UPnPOwed::stopped(const std::string& deviceID, uint64_t stops) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end() || it->second.stops != stops || !it->second.stop) return;
    it->second.stop = false;
    store();
    endIfPaid(deviceID);
}

// A debt ends once nothing is left to give: no Stop owed, no give-back waiting, nothing to give back.
void UPnPOwed::endIfPaid(const std::string& deviceID) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end()) return;
    const Debt& d = it->second;
    const bool unmute = d.quiet.by == Quiet::By::Mute && !d.quiet.wasMuted;
    if (d.stop || d.asking || unmute || !d.quiet.volume.empty()) return;
    debts_.erase(it);
    store();
}

void UPnPOwed::handedOut(const std::string& deviceID, const std::string& token) {
    std::vector<std::string>& ours = ours_[deviceID];
    ours.erase(std::remove(ours.begin(), ours.end(), token), ours.end());
    ours.push_back(token);
    if (ours.size() > kOursKept) ours.erase(ours.begin());
    if (debts_.count(deviceID)) store();
}

// A URL of our media server: one of this run's, or one of `tokens`, handed to the device before.
bool UPnPOwed::ours(const std::vector<std::string>& tokens, const UPnPControl& control, const std::string& uri) {
    const std::optional<std::string> token = mediaToken(uri);
    if (!token) return false;
    return std::find(tokens.begin(), tokens.end(), *token) != tokens.end() || control.served(*token).has_value();
}

void UPnPOwed::owe(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control) {
    const auto* upnp = device.upnp();
    if (!upnp || !upnp->rendering) return;
    if (const auto it = debts_.find(device.id); it != debts_.end() && it->second.dropped)
        it->second.dropped->store(true);
    Debt& d = debts_[device.id];
    d.av = upnp->avTransport;
    d.rc = *upnp->rendering;
    d.quiet = quiet;
    d.control = std::move(control);
    d.asking = false;
    d.dropped.reset();
    ++d.serial;
    store();
    keepAsking();
}

void UPnPOwed::pay(const std::string& deviceID, bool stopFirst, std::function<void()> sent) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end() || it->second.asking) {
        if (sent) sent();
        return;
    }
    if (stopFirst) return askUndriven(deviceID, std::move(sent));
    if (std::exchange(it->second.stop, false)) store();
    send(deviceID);
    if (sent) sent();
}

// The give-back: the volume first (some devices end a mute at any SetVolume), then the unmute.
void UPnPOwed::send(const std::string& deviceID, UPnPControl::Order order) {
    Debt& d = debts_.at(deviceID);
    const bool unmute = d.quiet.by == Quiet::By::Mute && !d.quiet.wasMuted;
    if (!unmute && d.quiet.volume.empty()) return endIfPaid(deviceID);
    d.asking = true;
    d.dropped = std::make_shared<std::atomic<bool>>(false);
    const uint64_t serial = ++d.serial;
    auto left = std::make_shared<int>(int(unmute) + int(!d.quiet.volume.empty()));
    auto answered = std::make_shared<bool>(true);
    const auto reply = [this, alive = std::weak_ptr<bool>(alive_), deviceID, serial, left,
                        answered](const UPnPSoap::Reply& r) {
        if (r.status == 0) *answered = false;
        if (--*left == 0 && alive.lock()) settle(deviceID, serial, *answered);
    };
    // Copied: a reply may come at once and settle the debt.
    const auto rendering = [control = d.control, rc = d.rc, dropped = d.dropped, reply,
                            order](const char* action, UPnPSoap::Arguments more) {
        UPnPSoap::Arguments all{{"InstanceID", "0"}, {"Channel", "Master"}};
        all.insert(all.end(), more.begin(), more.end());
        control->send(rc, "RenderingControl", action, std::move(all), reply, dropped, order);
    };
    const std::string volume = d.quiet.volume;
    if (!volume.empty()) rendering("SetVolume", {{"DesiredVolume", volume}});
    if (unmute) rendering("SetMute", {{"DesiredMute", "0"}});
}

void UPnPOwed::settle(const std::string& deviceID, uint64_t serial, bool answered) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end() || it->second.serial != serial) return;
    it->second.asking = false;
    if (!answered) return keepAsking();
    it->second.quiet = Quiet{};
    store();
    endIfPaid(deviceID);
}

std::optional<UPnPOwed::Quiet> UPnPOwed::owed(const std::string& deviceID) const {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end()) return std::nullopt;
    return it->second.quiet;
}

std::optional<UPnPOwed::Quiet> UPnPOwed::take(const std::string& deviceID) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end()) return std::nullopt;
    if (it->second.dropped) it->second.dropped->store(true);
    const Quiet quiet = it->second.quiet;
    debts_.erase(it);
    store();
    return quiet;
}

bool UPnPOwed::holdVolume(const std::string& deviceID, const std::string& level) {
    const auto it = debts_.find(deviceID);
    if (it == debts_.end()) return false;
    it->second.quiet.volume = level;
    store();
    return !it->second.asking;
}

void UPnPOwed::drive(const std::string& deviceID, bool driven) {
    int& count = driven_[deviceID];
    count += driven ? 1 : -1;
    if (count <= 0) driven_.erase(deviceID);
    keepAsking();
}

void UPnPOwed::payUndriven() {
    std::vector<std::string> due;
    for (const auto& [id, d] : debts_)
        if (!d.asking && !driven_.count(id)) due.push_back(id);
    for (const std::string& id : due) askUndriven(id);
    keepAsking();
}

// A device no renderer plays on may have come back playing a file of ours
// (a renderer's last Stop lost while it did not answer, in this run or the
// last): it is stopped first, and so is one owed a Stop that does not say
// what it plays. One that does not answer is asked again as its ask runs
// out, so that an ask is always waiting in its socket: once it goes on, it
// answers at once, and the Stop goes to it from its answer, not after the
// main thread's next turn, while it plays what it holds.
void UPnPOwed::askUndriven(const std::string& deviceID, std::function<void()> sent) {
    Debt& d = debts_.at(deviceID);
    d.asking = true;
    const uint64_t serial = ++d.serial;
    d.dropped = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<UPnPControl> control = d.control;
    const auto asked = std::chrono::steady_clock::now();
    // Decided on the device's thread: what is known as ours now, and whether a Stop is owed.
    const auto ourTokens = ours_.find(deviceID);
    const auto stopSent = std::make_shared<std::atomic<bool>>(false);
    const auto stops = std::make_shared<uint64_t>(0);  // the Stop's serial, once the main thread knows of it
    UPnPControl::Follow follow =
        [tokens = ourTokens == ours_.end() ? std::vector<std::string>() : ourTokens->second, control,
         stopOwed = d.stop, stopSent, stops, alive = std::weak_ptr<bool>(alive_),
         this, deviceID](const UPnPSoap::Reply& position) -> std::optional<UPnPControl::FollowUp> {
        if (position.status == 0) return std::nullopt;
        const auto uri = position.values.find("TrackURI");
        const std::string playing = uri == position.values.end() ? std::string() : uri->second;
        if (!ours(tokens, *control, playing) && !(stopOwed && playing.empty())) return std::nullopt;
        stopSent->store(true);
        return UPnPControl::FollowUp{"Stop", {{"InstanceID", "0"}}, [this, alive, deviceID, stops](const UPnPSoap::Reply& r) {
                                         if (r.status != 0 && alive.lock()) stopped(deviceID, *stops);
                                     }};
    };
    control->sendThen(
        d.av, "AVTransport", "GetPositionInfo", {{"InstanceID", "0"}},
        [this, alive = std::weak_ptr<bool>(alive_), deviceID, serial, sent, asked, stopSent,
         stops](const UPnPSoap::Reply& position) {
            const auto done = [&] {
                if (sent) sent();
            };
            if (!alive.lock()) return done();
            const auto it = debts_.find(deviceID);
            if (it == debts_.end() || it->second.serial != serial) return done();
            it->second.asking = false;
            if (position.status == 0) {
                done();
                // One that let the ask run out (stopped where it was) is asked
                // again at once, so that it is met as soon as it goes on; one
                // that refuses it, at the next round.
                if (std::chrono::steady_clock::now() - asked >= kRunOut && !driven_.count(deviceID))
                    return askUndriven(deviceID);
                return keepAsking();
            }
            if (stopSent->load()) {
                *stops = ++it->second.stops;
            } else if (it->second.stop) {
                it->second.stop = false;  // it plays another's: nothing of ours to stop
                store();
            }
            // After the Stop: nothing of it is heard once given back.
            if (debts_.count(deviceID)) send(deviceID);
            done();
        },
        std::move(follow), d.dropped);
}

// The timer runs while a device owed is driven by no renderer.
void UPnPOwed::keepAsking() {
    if (!timer_) return;
    bool due = false;
    for (const auto& [id, d] : debts_) due = due || !driven_.count(id);
    if (due && !timer_->isActive()) timer_->start();
    if (!due && timer_->isActive()) timer_->stop();
}

}  // namespace quavel
