/*
 * Turns ALSA's card data, plugin chains and probe results into the transport, rate ranges and
 * channel count of a device record. The probing side and `rateRanges` are tied together through
 * `kOffGrid`: the odd rates are offered in `probeRates`, and their acceptance is what later marks
 * a PCM as continuous. `chainTransport` judges the plugins first and hands over to `cardTransport`
 * only when none of them settles the matter.
 */
#include "Engine/DeviceList.h"

#include <algorithm>
#include <cctype>

namespace quavel::DeviceList {

namespace {
std::string lower(std::string s) {
    // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values,
    // which plain `char` can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
bool has(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// Off-grid rates: a PCM that takes all of these converts or ignores rates.
constexpr unsigned kOffGrid[] = {12345, 33333, 77777};
constexpr unsigned kMaxListedRate = 768000;
}  // namespace

// The off-grid rates must stay in this list. Without them among the accepted rates, `rateRanges`
// could never report a continuous range.
const std::vector<unsigned>& probeRates() {
    static const std::vector<unsigned> rates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000,
                                                705600, 768000, 8000, 11025, 16000, 22050, 24000, 32000,
                                                64000, kOffGrid[0], kOffGrid[1], kOffGrid[2]};
    return rates;
}

// The first match wins, so the order carries meaning: a PCM named "HDMI 0" on a pci card is hdmi,
// because the name is tested before the bus would make it built-in. Search words must be lower
// case, since the names are lowered first; `card.bus` is compared as it comes.
AudioTransport cardTransport(const AlsaCard& card, const std::string& pcmName) {
    const std::string pcm = lower(pcmName);
    const std::string driver = lower(card.driver + " " + card.name);
    if (has(pcm, "hdmi")) return AudioTransport::hdmi;
    if (has(pcm, "displayport")) return AudioTransport::displayPort;
    if (card.bus == "usb" || has(driver, "usb-audio")) return AudioTransport::usb;
    if (card.bus == "firewire" || has(driver, "firewire") || has(driver, "fireworks") || has(driver, "dice"))
        return AudioTransport::fireWire;
    if (has(driver, "thunderbolt")) return AudioTransport::thunderbolt;
    if (has(driver, "bluealsa") || has(driver, "bluetooth")) return AudioTransport::bluetooth;
    if (has(driver, "dummy") || has(driver, "loopback") || has(driver, "aloop")) return AudioTransport::virtualDevice;
    if (card.bus == "pci" || card.bus == "platform" || card.bus == "hdaudio" || has(driver, "hda"))
        return AudioTransport::builtIn;
    return AudioTransport::other;
}

AudioTransport chainTransport(const std::string& name, const AlsaPcmChain& chain,
                              const std::vector<AlsaCard>& cards, const std::string& cardPcmName) {
    if (name == "default" || name == "sysdefault") return AudioTransport::virtualDevice;
    static const char* const kMixing[] = {"dmix", "pulse", "pipewire", "jack", "bluealsa", "oss", "a52", "upmix"};
    // Plugins are tested before the card, so a chain with dmix that ends in a USB card is reported
    // as virtual, not as usb. Types must match a word exactly.
    for (const auto& type : chain.types) {
        if (type == "bluealsa") return AudioTransport::bluetooth;
        for (const char* m : kMixing)
            if (type == m) return AudioTransport::virtualDevice;
    }
    // The chain may name its card by id or by index, so "0" finds the card whose index is 0.
    if (!chain.card.empty()) {
        for (const auto& card : cards)
            if (card.id == chain.card || std::to_string(card.index) == chain.card)
                return cardTransport(card, cardPcmName);
    }
    return AudioTransport::other;
}

std::vector<RateRange> rateRanges(const PcmCapabilities& caps) {
    const bool continuous = std::all_of(std::begin(kOffGrid), std::end(kOffGrid), [&](unsigned r) {
        return std::find(caps.rates.begin(), caps.rates.end(), r) != caps.rates.end();
    });
    if (continuous && caps.rateMax >= caps.rateMin) {
        // A minimum of 0 is raised to 1. A PCM reporting 4000 to 4294967295 gives the single range
        // 4000 to 768000.
        const double lo = std::max(1u, caps.rateMin);
        const double hi = std::min(caps.rateMax, kMaxListedRate);
        return {RateRange{lo, hi}};
    }
    std::vector<double> rates;
    for (unsigned r : caps.rates) rates.push_back(r);
    // The probe order is not ascending (8000 follows 768000), so the rates are sorted before each
    // becomes a range of its own.
    std::sort(rates.begin(), rates.end());
    std::vector<RateRange> out;
    for (double r : rates) out.push_back({r, r});
    return out;
}

int outputChannels(const PcmCapabilities& caps) {
    // A count of 0 makes `DeviceLayer::outputDevices` leave the device out. At the upper limit, 64
    // is reported as 64 and 65 as 2.
    if (caps.channelsMax == 0) return 0;
    // A plugin that takes any count (null, file) reports a huge maximum.
    if (caps.channelsMax > 64) return 2;
    return int(caps.channelsMax);
}

}  // namespace quavel::DeviceList
