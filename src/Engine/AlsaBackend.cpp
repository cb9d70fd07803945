#include "Engine/AlsaBackend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

#include "Engine/DeviceList.h"
#include "Engine/ServerSink.h"
#include "Platform/Alsa/AlsaDevices.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaMixer.h"
#include "Platform/Alsa/DeviceReservation.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"

namespace quavel {

// What this process set on a device, kept across listings: its rate, its
// hold. Guarded by the backend's mutex_.
struct AlsaBackend::Kept {
    std::optional<double> nominal;
    std::unique_ptr<HogLock> hog;
    std::shared_ptr<AlsaPcm> held;  // the exclusive handle while this process holds the device
    std::optional<PhysicalFormat> format;
};

// A device as listed: fixed once it is in the table (a listing makes new ones).
struct AlsaBackend::Entry {
    AudioDevice device;
    std::string pcm;        // opened for exclusive and exact use
    std::string sharedPcm;  // opened in shared use
    bool hardware = false;
    int card = -1;           // for device reservation; -1 when none
    std::string mixerCard;   // "hw:CARD=<id>", or "" without a card mixer
    bool paces = false;      // the chain ends at a card or a sound server
    std::shared_ptr<Kept> kept;
};

namespace {

// How long a stream given up after a stall is waited for.
constexpr double kAbandonSeconds = limits::kAbandonSeconds;

class AlsaSink final : public PcmSink {
public:
    // `holds`: the stream is held where it is while paused. A sound server
    // reached through ALSA is not: once its stream goes on from a hold, the
    // server's plugin counts the room the server asks for twice and tells
    // that the server holds nothing while it holds what it was kept at: the
    // output, finding it dry, deepens it to the whole buffer and writes that
    // on top, and a change is heard that much later for minutes. It is fed
    // silence while paused instead.
    AlsaSink(std::shared_ptr<AlsaPcm> pcm, PcmSetup setup, bool paces, bool holds)
        : pcm_(std::move(pcm)), setup_(setup), paces_(paces), holds_(holds) {}
    ~AlsaSink() override {
        if (pcm_) pcm_->drop();
    }
    const PcmSetup& setup() const override { return setup_; }
    long write(const void* frames, unsigned long count) override { return pcm_->write(frames, count); }
    int recover(int err) override { return pcm_->recover(err); }
    int waitForRoom(int milliseconds, int wakeFd) override { return pcm_->waitForRoom(milliseconds, wakeFd); }
    void answering(bool yes) override { pcm_->answered(yes); }
    bool hold(bool on) override { return holds_ && pcm_->pause(on); }
    bool stopsWhilePaused() const override { return paces_ && !holds_; }
    void abandon() override {
        // Not waited for beyond a moment: a card's own handle answers at once,
        // and a sound server that stopped answering keeps only the call's thread.
        pcm_->drop(false, kAbandonSeconds);
        pcm_.reset();
    }
    int start() override { return pcm_->start(); }
    long queued() override { return pcm_->queued(); }
    long delay() override { return pcm_->delay(); }
    bool drop() override { return dropWithin(AlsaPcm::kCallSeconds); }
    bool dropWithin(double seconds) override {
        // A dropped PCM is left in its set-up state, where every write fails:
        // prepared again, it takes the next start's first period.
        return pcm_->drop(true, seconds);
    }
    bool pacesItself() const override { return paces_; }
    std::string pcmName() const override { return pcm_->name(); }

private:
    std::shared_ptr<AlsaPcm> pcm_;
    PcmSetup setup_;
    bool paces_;
    bool holds_;
};

// Opens without waiting for a busy device. Writes stay non-blocking too: the
// output thread waits for room itself, a bounded time, so a device that takes
// nothing (a sound server that stopped answering) never holds it.
std::shared_ptr<AlsaPcm> openPcm(const std::string& name, bool exclusive) {
    return std::make_shared<AlsaPcm>(AlsaPcm::open(name, exclusive, true));
}

// A probe runs when the device list is read (off the main thread, which shows
// the list it has meanwhile): a device whose sound server does not answer soon
// keeps what was last read.
constexpr double kProbeOpenSeconds = limits::kProbeOpenSeconds;

// A card's own device answers at once; a sound server once the calls given up
// on it returned.
bool answering(const std::string& name) { return AlsaPcm::opensInPlace(name) || AlsaPcm::callsOf(name).answering(); }

std::optional<PcmCapabilities> probe(const std::shared_ptr<AlsaPcm>& held, const std::string& name, bool exclusive) {
    static const std::vector<PcmFormat> kFormats = {PcmFormat::S32_LE, PcmFormat::S24_LE, PcmFormat::S24_3LE,
                                                    PcmFormat::S16_LE, PcmFormat::FLOAT_LE};
    try {
        if (held && *held) return held->capabilities(DeviceList::probeRates(), kFormats);
        // One known not to answer keeps what was last read, without a wait.
        if (!answering(name)) return std::nullopt;
        AlsaPcm pcm = AlsaPcm::open(name, exclusive, true, kProbeOpenSeconds);
        return pcm.capabilities(DeviceList::probeRates(), kFormats);
    } catch (const AlsaError&) {
        return std::nullopt;
    }
}

std::string usbManufacturer(const AlsaCard& card) {
    if (card.bus != "usb") return {};
    std::ifstream in("/sys/class/sound/card" + std::to_string(card.index) + "/device/../manufacturer");
    std::string line;
    std::getline(in, line);
    return line;
}

void fill(AudioDevice& d, const PcmCapabilities& caps) {
    d.outputChannels = DeviceList::outputChannels(caps);
    d.rateRanges = DeviceList::rateRanges(caps);
    d.sampleRates = AudioDevice::standardRatesWithin(d.rateRanges);
}

}  // namespace

AlsaBackend::AlsaBackend() = default;
AlsaBackend::~AlsaBackend() = default;

std::vector<AudioDevice> AlsaBackend::refresh(const std::optional<std::string>& only, bool servers) {
    // What was listed, and the devices this process holds: those are not
    // probed (their handle is the decode thread's), the last probe stands.
    std::map<uint32_t, std::shared_ptr<Entry>> before;
    std::set<uint32_t> held;
    {
        std::lock_guard lock(mutex_);
        before = entries_;
        for (const auto& [id, e] : entries_)
            if (e->kept->held) held.insert(id);
    }
    auto probed = [&](uint32_t id, const std::string& name, bool exclusive) -> std::optional<PcmCapabilities> {
        if (held.count(id) || (!servers && alsaPcmPeer(name).server)) return std::nullopt;
        return probe(nullptr, name, exclusive);
    };
    std::map<uint32_t, std::shared_ptr<Entry>> next;
    std::vector<uint32_t> order;
    std::vector<std::string> leftOut;
    auto keep = [&](std::shared_ptr<Entry> fresh, const std::optional<PcmCapabilities>& caps, const std::string& probed) {
        const uint32_t id = fresh->device.id;
        if (only && fresh->device.uid != *only) return;
        auto old = before.find(id);
        if (old != before.end() && !caps) fresh->device = old->second->device;  // busy now: the last probe stands
        if (caps) fill(fresh->device, *caps);
        if (!caps && old == before.end() && fresh->device.outputChannels == 0) {
            // Unreadable; one that did not answer (a sound server stopped) is listed once it answers.
            if (!answering(probed)) leftOut.push_back(probed);
            return;
        }
        if (next.count(id)) return;
        order.push_back(id);
        next[id] = std::move(fresh);
    };

    const std::vector<AlsaCard> cards = alsaCards();
    for (const auto& card : cards) {
        const auto pcms = alsaPlaybackPcms(card);
        for (const auto& p : pcms) {
            auto e = std::make_shared<Entry>();
            const std::string dev = "CARD=" + card.id + ",DEV=" + std::to_string(p.device);
            e->device.uid = "hw:" + dev;
            e->device.id = deviceIdForUid(e->device.uid);
            e->device.name = pcms.size() > 1 ? card.name + " – " + p.name : card.name;
            e->device.manufacturer = usbManufacturer(card);
            e->device.transport = transportText(DeviceList::cardTransport(card, p.name));
            e->pcm = e->device.uid;
            e->sharedPcm = "plughw:" + dev;
            e->hardware = true;
            e->card = card.index;
            e->mixerCard = "hw:CARD=" + card.id;
            e->paces = true;
            if (!only || *only == e->device.uid) keep(e, probed(e->device.id, e->pcm, true), e->pcm);
        }
    }

    if (!only || *only == "default") {
        auto e = std::make_shared<Entry>();
        e->device.uid = "default";
        e->device.id = deviceIdForUid("default");
        e->device.name = "default";
        e->device.transport = transportText(AudioTransport::virtualDevice);
        e->pcm = e->sharedPcm = "default";
        e->paces = true;
        auto caps = probed(e->device.id, "default", false);
        if (!caps) e->device.outputChannels = 2;  // the server's stereo, even while it cannot be reached
        keep(e, caps, "default");
    }

    for (const auto& hint : alsaUserPcmHints()) {
        if (hint.name == "default" || (only && *only != hint.name)) continue;
        auto e = std::make_shared<Entry>();
        e->device.uid = hint.name;
        e->device.id = deviceIdForUid(hint.name);
        e->device.name = hint.description.empty() ? hint.name : hint.description;
        const AlsaPcmChain chain = alsaPcmChain(hint.name);
        const AudioTransport transport = DeviceList::chainTransport(hint.name, chain, cards);
        e->device.transport = transportText(transport);
        e->pcm = e->sharedPcm = hint.name;
        e->paces = !chain.card.empty() || transport == AudioTransport::virtualDevice;
        for (const auto& card : cards)
            if (!chain.card.empty() && (card.id == chain.card || std::to_string(card.index) == chain.card)) {
                e->card = card.index;
                e->mixerCard = "hw:CARD=" + card.id;
            }
        keep(e, probed(e->device.id, hint.name, true), hint.name);
    }

    std::vector<AudioDevice> read;
    for (uint32_t id : order) read.push_back(next[id]->device);
    std::map<uint32_t, std::shared_ptr<Entry>> gone;  // let go outside the lock: a held handle closes
    std::lock_guard lock(mutex_);
    // What this process set on a device stays with it, as the table holds it now.
    for (auto& [id, e] : next) {
        auto now = entries_.find(id);
        if (now != entries_.end()) {
            e->kept = now->second->kept;
        } else {
            e->kept = std::make_shared<Kept>();
            e->kept->hog = std::make_unique<HogLock>(e->device.uid);
        }
    }
    if (only || !servers) {
        // The devices read anew; the list stands as the last whole listing left it.
        for (auto& [id, e] : next) {
            auto& entry = entries_[id];
            gone[id] = std::exchange(entry, std::move(e));
        }
        return read;
    }
    gone = std::exchange(entries_, std::move(next));
    order_ = std::move(order);
    leftOut_ = std::move(leftOut);
    return read;
}

std::vector<std::string> AlsaBackend::leftOut() {
    std::lock_guard lock(mutex_);
    return leftOut_;
}

std::shared_ptr<AlsaBackend::Entry> AlsaBackend::find(uint32_t device) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(device); it != entries_.end()) return it->second;
    }
    refresh();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(device);
    return it == entries_.end() ? nullptr : it->second;
}

std::optional<AudioDevice> AlsaBackend::outputDevice(const std::string& uid) {
    refresh(uid);
    std::lock_guard lock(mutex_);
    if (const auto it = entries_.find(deviceIdForUid(uid)); it != entries_.end() && it->second->device.uid == uid)
        return it->second->device;
    return std::nullopt;
}

std::vector<AudioDevice> AlsaBackend::outputDevicesNeedingNoServer() { return refresh(std::nullopt, false); }

std::vector<AudioDevice> AlsaBackend::outputDevices() {
    refresh();
    std::lock_guard lock(mutex_);
    std::vector<AudioDevice> out;
    for (uint32_t id : order_) out.push_back(entries_[id]->device);
    return out;
}

std::vector<uint32_t> AlsaBackend::volumeElements(uint32_t device) {
    const auto e = find(device);
    if (!e || e->mixerCard.empty()) return {};
    try {
        if (AlsaMixer::open(e->mixerCard).hasVolume()) return {0};
    } catch (const AlsaError&) {
    }
    return {};
}

std::optional<float> AlsaBackend::readVolume(uint32_t device, uint32_t element) {
    const auto e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return std::nullopt;
    try {
        return AlsaMixer::open(e->mixerCard).volume();
    } catch (const AlsaError&) {
        return std::nullopt;
    }
}

std::optional<double> AlsaBackend::readVolumeDB(uint32_t device, uint32_t element) {
    const auto e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return std::nullopt;
    try {
        return AlsaMixer::open(e->mixerCard).volumeDB();
    } catch (const AlsaError&) {
        return std::nullopt;
    }
}

bool AlsaBackend::writeVolume(uint32_t device, uint32_t element, float volume) {
    const auto e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return false;
    try {
        return AlsaMixer::open(e->mixerCard).setVolume(volume);
    } catch (const AlsaError&) {
        return false;
    }
}

std::optional<int> AlsaBackend::hogOwner(uint32_t device) {
    const auto e = find(device);
    if (!e) return std::nullopt;
    std::lock_guard lock(mutex_);
    return e->kept->hog->owner();
}

bool AlsaBackend::writeHogOwner(uint32_t device, bool own) {
    const auto e = find(device);
    if (!e) return false;
    Kept& kept = *e->kept;
    std::shared_ptr<AlsaPcm> held;  // closed outside the lock
    if (!own) {
        std::lock_guard lock(mutex_);
        held = std::move(kept.held);  // a stream still playing keeps the handle until it closes
        kept.hog->release();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        if (kept.held) return true;  // one given up is opened again by the next stream
        if (!kept.hog->acquire()) return false;
    }
    try {
        held = openPcm(e->pcm, true);
    } catch (const AlsaError& first) {
        // A sound server holding the card may give it up when asked.
        if (first.code() == -EBUSY && DeviceReservation::requestRelease(e->card)) {
            try {
                held = openPcm(e->pcm, true);
            } catch (const AlsaError&) {
            }
        }
    }
    std::lock_guard lock(mutex_);
    if (!held) {
        kept.hog->release();
        return false;
    }
    kept.held = held;
    return true;
}

std::optional<double> AlsaBackend::readNominalRate(uint32_t device) {
    const auto e = find(device);
    return e ? nominalOf(*e) : std::nullopt;
}

std::optional<double> AlsaBackend::listedNominalRate(uint32_t device) {
    std::shared_ptr<Entry> e;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(device);
        if (it == entries_.end()) return std::nullopt;
        e = it->second;
    }
    return nominalOf(*e);
}

std::optional<double> AlsaBackend::nominalOf(const Entry& e) {
    {
        std::lock_guard lock(mutex_);
        if (e.kept->nominal) return e.kept->nominal;
    }
    const auto& rates = e.device.sampleRates;
    for (double preferred : {48000.0, 44100.0})
        if (std::find(rates.begin(), rates.end(), preferred) != rates.end()) return preferred;
    if (!rates.empty()) return rates.front();
    if (!e.device.rateRanges.empty()) return e.device.rateRanges.front().minimum;
    return std::nullopt;
}

bool AlsaBackend::writeNominalRate(uint32_t device, double rate) {
    const auto e = find(device);
    if (!e || !(rate > 0)) return false;
    std::shared_ptr<AlsaPcm> pcm;
    {
        std::lock_guard lock(mutex_);
        pcm = e->kept->held;
    }
    try {
        if (!pcm || !*pcm) pcm = openPcm(e->pcm, true);
        const unsigned settled = pcm->nearestRate(static_cast<unsigned>(std::lround(rate)));
        std::lock_guard lock(mutex_);
        e->kept->nominal = settled;
        return true;
    } catch (const AlsaError&) {
        return false;
    }
}

std::optional<PhysicalFormat> AlsaBackend::physicalFormat(uint32_t device) {
    const auto e = find(device);
    if (!e) return std::nullopt;
    std::shared_ptr<AlsaPcm> held;
    {
        std::lock_guard lock(mutex_);
        if (e->kept->format) return e->kept->format;
        held = e->kept->held;
    }
    const auto caps = probe(held, e->pcm, true);
    if (!caps || caps->formats.empty()) return std::nullopt;
    const PcmFormat f = caps->formats.front();
    return PhysicalFormat{pcmFormatBits(f), f == PcmFormat::FLOAT_LE};
}

bool AlsaBackend::answers(const std::string& pcm) { return answering(pcm); }

bool AlsaBackend::deviceAnswers(uint32_t device) {
    std::shared_ptr<Entry> e;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(device);
        if (it == entries_.end()) return true;
        e = it->second;
    }
    // Every name openSink() may reach it by; a card's own answers at once,
    // and one the sound server holds is reached through "default".
    return answering(e->pcm) && answering(e->sharedPcm) && (!e->hardware || answering("default"));
}

std::unique_ptr<PcmSink> AlsaBackend::openSink(uint32_t device, const SinkRequest& request) {
    const auto e = find(device);
    if (!e) throw AlsaError("snd_pcm_open", -ENODEV);
    std::shared_ptr<AlsaPcm> pcm;
    {
        std::lock_guard lock(mutex_);
        pcm = e->kept->held;
    }
    // A held handle whose device did not answer a call was given up: it is opened again.
    if (pcm && !*pcm) {
        const std::shared_ptr<AlsaPcm> stale = pcm;
        pcm = openPcm(e->pcm, true);
        std::lock_guard lock(mutex_);
        if (e->kept->held == stale) e->kept->held = pcm;
    }
    const auto physical = [&](const PcmSetup& setup) {
        std::lock_guard lock(mutex_);
        e->kept->format = PhysicalFormat{pcmFormatBits(setup.format), setup.format == PcmFormat::FLOAT_LE};
    };
    // A PCM that is the sound server's plugin itself is played over the
    // server's own protocol (see ServerSink); any other chain through ALSA.
    const auto serverSink = [&](const std::string& name) -> std::unique_ptr<PcmSink> {
        const AlsaPcmChain chain = alsaPcmChain(name);
        if (chain.types != std::vector<std::string>{"pulse"}) return nullptr;
        auto sink = ServerSink::open(chain.server, chain.sink, name, request);
        physical(sink->setup());
        return sink;
    };
    // A call to the server a name reaches was given up and has not returned
    // (a rate switch's open on a server that stopped): an open would wait its
    // whole span again, so it is refused as one not answered.
    const auto answered = [](const std::string& name) {
        if (!AlsaPcm::opensInPlace(name) && AlsaPcm::callsOf(name).awaitingGivenUp())
            throw AlsaError("snd_pcm_open", -EAGAIN);
        return name;
    };
    if (!pcm && request.exact) {
        pcm = openPcm(answered(e->pcm), true);
    } else if (!pcm) {
        try {
            if (auto sink = e->hardware ? nullptr : serverSink(answered(e->sharedPcm))) return sink;
            pcm = openPcm(answered(e->sharedPcm), false);
        } catch (const AlsaError& err) {
            // A hardware device the sound server holds is shared through the server.
            if (!e->hardware || err.code() != -EBUSY) throw;
            if (auto sink = serverSink(answered("default"))) return sink;
            pcm = openPcm("default", false);
        }
    }
    const bool server = e->paces && !alsaPcmPeer(pcm->name()).card;
    unsigned periods = server && request.serverPeriods > 0 ? request.serverPeriods : request.periods;
    double periodSeconds = request.periodSeconds;
    if (server && request.alsaServerPeriodSeconds > 0 && request.alsaServerPeriodSeconds < periodSeconds) {
        periods = unsigned(std::lround(periods * periodSeconds / request.alsaServerPeriodSeconds));
        periodSeconds = request.alsaServerPeriodSeconds;
    }
    const PcmSetup setup = pcm->configure(request.formats, request.channels, request.rate, periodSeconds, periods);
    physical(setup);
    return std::make_unique<AlsaSink>(pcm, setup, e->paces, !server);
}

void AlsaBackend::pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

namespace {
DeviceBackend* g_backend = nullptr;
}

DeviceBackend& DeviceBackend::shared() {
    static AlsaBackend alsa;
    return g_backend ? *g_backend : alsa;
}

void DeviceBackend::setShared(DeviceBackend* backend) { g_backend = backend; }

}  // namespace quavel
