#include "Engine/AlsaBackend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <fstream>
#include <thread>

#include "Engine/DeviceList.h"
#include "Platform/Alsa/AlsaDevices.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaMixer.h"
#include "Platform/Alsa/DeviceReservation.h"

namespace quavel {

struct AlsaBackend::Entry {
    AudioDevice device;
    std::string pcm;        // opened for exclusive and exact use
    std::string sharedPcm;  // opened in shared use
    bool hardware = false;
    int card = -1;           // for device reservation; -1 when none
    std::string mixerCard;   // "hw:CARD=<id>", or "" without a card mixer
    bool paces = false;      // the chain ends at a card or a sound server
    std::optional<double> nominal;
    std::unique_ptr<HogLock> hog;
    std::shared_ptr<AlsaPcm> held;  // the exclusive handle while this process holds the device
    std::optional<PhysicalFormat> format;
};

namespace {

// How long a stream given up after a stall is waited for.
constexpr double kAbandonSeconds = 0.1;

class AlsaSink final : public PcmSink {
public:
    AlsaSink(std::shared_ptr<AlsaPcm> pcm, PcmSetup setup, bool paces)
        : pcm_(std::move(pcm)), setup_(setup), paces_(paces) {}
    ~AlsaSink() override {
        if (pcm_) pcm_->drop();
    }
    const PcmSetup& setup() const override { return setup_; }
    long write(const void* frames, unsigned long count) override { return pcm_->write(frames, count); }
    int recover(int err) override { return pcm_->recover(err); }
    int waitForRoom(int milliseconds) override { return pcm_->waitForRoom(milliseconds); }
    bool hold(bool on) override { return pcm_->pause(on); }
    void abandon() override {
        // Not waited for beyond a moment: a card's own handle answers at once,
        // and a sound server that stopped answering keeps only the call's thread.
        pcm_->drop(false, kAbandonSeconds);
        pcm_.reset();
    }
    bool drop() override {
        // A dropped PCM is left in its set-up state, where every write fails:
        // prepared again, it takes the next start's first period.
        return pcm_->drop(true);
    }
    bool drain() override {
        // The queue plays out in about a buffer's time; a sound server that
        // stopped answering is given up a while after.
        return pcm_->drain(AlsaPcm::kCallSeconds + double(setup_.bufferFrames) / std::max(1u, setup_.rate));
    }
    bool pacesItself() const override { return paces_; }
    std::string pcmName() const override { return pcm_->name(); }

private:
    std::shared_ptr<AlsaPcm> pcm_;
    PcmSetup setup_;
    bool paces_;
};

// Opens without waiting for a busy device. Writes stay non-blocking too: the
// output thread waits for room itself, a bounded time, so a device that takes
// nothing (a sound server that stopped answering) never holds it.
std::shared_ptr<AlsaPcm> openPcm(const std::string& name, bool exclusive) {
    return std::make_shared<AlsaPcm>(AlsaPcm::open(name, exclusive, true));
}

// A probe runs when the device list is read (on the main thread too): a
// device whose sound server does not answer soon keeps what was last read.
constexpr double kProbeOpenSeconds = 2.0;

std::optional<PcmCapabilities> probe(const std::shared_ptr<AlsaPcm>& held, const std::string& name, bool exclusive) {
    static const std::vector<PcmFormat> kFormats = {PcmFormat::S32_LE, PcmFormat::S24_LE, PcmFormat::S24_3LE,
                                                    PcmFormat::S16_LE, PcmFormat::FLOAT_LE};
    try {
        if (held && *held) return held->capabilities(DeviceList::probeRates(), kFormats);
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

void AlsaBackend::refresh() {
    std::map<uint32_t, std::shared_ptr<Entry>> next;
    std::vector<uint32_t> order;
    auto keep = [&](std::shared_ptr<Entry> fresh, const std::optional<PcmCapabilities>& caps) {
        const uint32_t id = fresh->device.id;
        auto old = entries_.find(id);
        if (old != entries_.end()) {
            // Keep what this process set on the device: its rate, its hold.
            fresh->nominal = old->second->nominal;
            fresh->hog = std::move(old->second->hog);
            fresh->held = old->second->held;
            fresh->format = old->second->format;
            if (!caps) fresh->device = old->second->device;  // busy now: the last probe stands
        }
        if (caps) fill(fresh->device, *caps);
        if (!caps && old == entries_.end() && fresh->device.outputChannels == 0) return;  // unreadable
        if (next.count(id)) return;
        if (!fresh->hog) fresh->hog = std::make_unique<HogLock>(fresh->device.uid);
        order.push_back(id);
        next[id] = std::move(fresh);
    };
    auto heldFor = [&](uint32_t id) -> std::shared_ptr<AlsaPcm> {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second->held;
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
            keep(e, probe(heldFor(e->device.id), e->pcm, true));
        }
    }

    {
        auto e = std::make_shared<Entry>();
        e->device.uid = "default";
        e->device.id = deviceIdForUid("default");
        e->device.name = "default";
        e->device.transport = transportText(AudioTransport::virtualDevice);
        e->pcm = e->sharedPcm = "default";
        e->paces = true;
        auto caps = probe(heldFor(e->device.id), "default", false);
        if (!caps) e->device.outputChannels = 2;  // the server's stereo, even while it cannot be reached
        keep(e, caps);
    }

    for (const auto& hint : alsaUserPcmHints()) {
        if (hint.name == "default") continue;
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
        keep(e, probe(heldFor(e->device.id), hint.name, true));
    }
    entries_ = std::move(next);
    order_ = std::move(order);
}

AlsaBackend::Entry* AlsaBackend::find(uint32_t device) {
    auto it = entries_.find(device);
    if (it == entries_.end()) {
        refresh();
        it = entries_.find(device);
    }
    return it == entries_.end() ? nullptr : it->second.get();
}

std::vector<AudioDevice> AlsaBackend::outputDevices() {
    std::lock_guard lock(mutex_);
    refresh();
    std::vector<AudioDevice> out;
    for (uint32_t id : order_) out.push_back(entries_[id]->device);
    return out;
}

std::vector<uint32_t> AlsaBackend::volumeElements(uint32_t device) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e || e->mixerCard.empty()) return {};
    try {
        if (AlsaMixer::open(e->mixerCard).hasVolume()) return {0};
    } catch (const AlsaError&) {
    }
    return {};
}

std::optional<float> AlsaBackend::readVolume(uint32_t device, uint32_t element) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return std::nullopt;
    try {
        return AlsaMixer::open(e->mixerCard).volume();
    } catch (const AlsaError&) {
        return std::nullopt;
    }
}

std::optional<double> AlsaBackend::readVolumeDB(uint32_t device, uint32_t element) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return std::nullopt;
    try {
        return AlsaMixer::open(e->mixerCard).volumeDB();
    } catch (const AlsaError&) {
        return std::nullopt;
    }
}

bool AlsaBackend::writeVolume(uint32_t device, uint32_t element, float volume) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e || e->mixerCard.empty() || element != 0) return false;
    try {
        return AlsaMixer::open(e->mixerCard).setVolume(volume);
    } catch (const AlsaError&) {
        return false;
    }
}

std::optional<int> AlsaBackend::hogOwner(uint32_t device) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e) return std::nullopt;
    return e->hog->owner();
}

bool AlsaBackend::writeHogOwner(uint32_t device, bool own) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e) return false;
    if (!own) {
        e->held.reset();  // a stream still playing keeps the handle until it closes
        e->hog->release();
        return true;
    }
    if (e->held) return true;  // one given up is opened again by the next stream
    if (!e->hog->acquire()) return false;
    try {
        e->held = openPcm(e->pcm, true);
    } catch (const AlsaError& first) {
        // A sound server holding the card may give it up when asked.
        if (first.code() == -EBUSY && DeviceReservation::requestRelease(e->card)) {
            try {
                e->held = openPcm(e->pcm, true);
            } catch (const AlsaError&) {
            }
        }
    }
    if (!e->held) e->hog->release();
    return bool(e->held);
}

std::optional<double> AlsaBackend::readNominalRate(uint32_t device) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e) return std::nullopt;
    if (e->nominal) return e->nominal;
    const auto& rates = e->device.sampleRates;
    for (double preferred : {48000.0, 44100.0})
        if (std::find(rates.begin(), rates.end(), preferred) != rates.end()) return preferred;
    if (!rates.empty()) return rates.front();
    if (!e->device.rateRanges.empty()) return e->device.rateRanges.front().minimum;
    return std::nullopt;
}

bool AlsaBackend::writeNominalRate(uint32_t device, double rate) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e || !(rate > 0)) return false;
    try {
        std::shared_ptr<AlsaPcm> pcm = e->held && *e->held ? e->held : openPcm(e->pcm, true);
        e->nominal = pcm->nearestRate(static_cast<unsigned>(std::lround(rate)));
        return true;
    } catch (const AlsaError&) {
        return false;
    }
}

std::optional<PhysicalFormat> AlsaBackend::physicalFormat(uint32_t device) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e) return std::nullopt;
    if (e->format) return e->format;
    const auto caps = probe(e->held, e->pcm, true);
    if (!caps || caps->formats.empty()) return std::nullopt;
    const PcmFormat f = caps->formats.front();
    return PhysicalFormat{pcmFormatBits(f), f == PcmFormat::FLOAT_LE};
}

std::unique_ptr<PcmSink> AlsaBackend::openSink(uint32_t device, const SinkRequest& request) {
    std::lock_guard lock(mutex_);
    Entry* e = find(device);
    if (!e) throw AlsaError("snd_pcm_open", -ENODEV);
    // A held handle whose device did not answer a call was given up: it is opened again.
    if (e->held && !*e->held) e->held = openPcm(e->pcm, true);
    std::shared_ptr<AlsaPcm> pcm = e->held;
    if (!pcm && request.exact) {
        pcm = openPcm(e->pcm, true);
    } else if (!pcm) {
        try {
            pcm = openPcm(e->sharedPcm, false);
        } catch (const AlsaError& err) {
            // A hardware device the sound server holds is shared through the server.
            if (!e->hardware || err.code() != -EBUSY) throw;
            pcm = openPcm("default", false);
        }
    }
    const bool server = e->paces && !alsaPcmPeer(pcm->name()).card;
    const unsigned periods = server && request.serverPeriods > 0 ? request.serverPeriods : request.periods;
    const PcmSetup setup =
        pcm->configure(request.formats, request.channels, request.rate, request.periodSeconds, periods);
    e->format = PhysicalFormat{pcmFormatBits(setup.format), setup.format == PcmFormat::FLOAT_LE};
    return std::make_unique<AlsaSink>(pcm, setup, e->paces);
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
