#include "Network/UPnPOwed.h"

#include <QTimer>

#include <vector>

#include "Network/NetworkKeys.h"
#include "Platform/Settings.h"

namespace quavel {
namespace {

constexpr int kAskEveryMs = 2000;  // a device owed that no renderer drives is asked this often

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
        d.control = control_;
        if (!d.rc.empty()) debts_[it.key()] = std::move(d);
    }
}

void UPnPOwed::store() {
    Json all = Json::object();
    for (const auto& [id, d] : debts_)
        all[id] = Json{{"av", d.av}, {"rc", d.rc}, {"by", byName(d.quiet.by)}, {"wasMuted", d.quiet.wasMuted},
                       {"volume", d.quiet.volume}};
    NetworkKeys::upnpOwed.update(settings_, [&](const std::optional<Json>&) { return all.empty() ? Json() : all; });
}

void UPnPOwed::give(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control) {
    owe(device, quiet, std::move(control));
    if (debts_.count(device.id)) send(device.id);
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

void UPnPOwed::pay(const std::string& deviceID) {
    const auto it = debts_.find(deviceID);
    if (it != debts_.end() && !it->second.asking) send(deviceID);
}

// The give-back: the volume first (some devices end a mute at any SetVolume), then the unmute.
void UPnPOwed::send(const std::string& deviceID) {
    Debt& d = debts_.at(deviceID);
    const bool unmute = d.quiet.by == Quiet::By::Mute && !d.quiet.wasMuted;
    if (!unmute && d.quiet.volume.empty()) {
        debts_.erase(deviceID);
        return store();
    }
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
    const auto rendering = [control = d.control, rc = d.rc, dropped = d.dropped, reply](const char* action,
                                                                                       UPnPSoap::Arguments more) {
        UPnPSoap::Arguments all{{"InstanceID", "0"}, {"Channel", "Master"}};
        all.insert(all.end(), more.begin(), more.end());
        control->send(rc, "RenderingControl", action, std::move(all), reply, dropped);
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
    debts_.erase(it);
    store();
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

// A device no renderer drives may have come back playing a file of this run
// (a renderer's last Stop lost while it did not answer): it is stopped first.
void UPnPOwed::askUndriven(const std::string& deviceID) {
    Debt& d = debts_.at(deviceID);
    d.asking = true;
    const uint64_t serial = ++d.serial;
    d.dropped = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<UPnPControl> control = d.control;
    control->send(d.av, "AVTransport", "GetPositionInfo", {{"InstanceID", "0"}},
                    [this, alive = std::weak_ptr<bool>(alive_), deviceID, serial](const UPnPSoap::Reply& position) {
                        if (!alive.lock()) return;
                        const auto it = debts_.find(deviceID);
                        if (it == debts_.end() || it->second.serial != serial) return;
                        it->second.asking = false;
                        if (position.status == 0) return keepAsking();
                        const auto uri = position.values.find("TrackURI");
                        const std::optional<std::string> token =
                            uri == position.values.end() ? std::nullopt : mediaToken(uri->second);
                        if (token && it->second.control->served(*token))
                            it->second.control->send(it->second.av, "AVTransport", "Stop", {{"InstanceID", "0"}},
                                                     [](const UPnPSoap::Reply&) {});
                        send(deviceID);
                    },
                    d.dropped);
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
