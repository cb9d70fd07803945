/*
 * Passes device calls to one shared backend, replaces most missing answers with plain defaults,
 * and adds the decisions the backend leaves open: which devices can play, who holds exclusive use,
 * when a rate switch has taken effect, and which rate to ask for. No state is kept between calls,
 * so each answer comes from a new backend call. Writes of ownership and rate are confirmed by
 * reading the value back.
 */
#include "Engine/DeviceLayer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quavel {

namespace DeviceLayer {

namespace {
DeviceBackend& backend() { return DeviceBackend::shared(); }
bool near(double a, double b) { return std::fabs(a - b) <= 0.5; }
}  // namespace

std::vector<AudioDevice> outputDevices() {
    std::vector<AudioDevice> out;
    for (auto& d : backend().outputDevices())
        if (d.outputChannels > 0) out.push_back(std::move(d));
    return out;
}

std::string transportName(uint32_t device) {
    for (const auto& d : backend().outputDevices())
        if (d.id == device) return d.transport;
    return transportText(AudioTransport::other);
}

std::vector<uint32_t> volumeElements(uint32_t device) { return backend().volumeElements(device); }

std::optional<float> hardwareVolume(uint32_t device) {
    const auto elements = volumeElements(device);
    if (elements.empty()) return std::nullopt;
    return backend().readVolume(device, elements.front()).value_or(0.0f);
}

bool takeHog(uint32_t device) {
    const int self = int(getpid());
    const auto owner = backend().hogOwner(device);
    if (owner && *owner == self) return true;
    // An owner of -1 means nobody holds the device. An unreadable owner also goes on to the write,
    // and the read afterwards decides; a missing value there compares unequal to the process id
    // and gives false.
    if (owner && *owner != -1) return false;
    backend().writeHogOwner(device, true);
    return backend().hogOwner(device) == self;
}

void releaseHog(uint32_t device) {
    if (device == 0) return;
    const int self = int(getpid());
    // Only a claim held by this process is given up, so another program's exclusive use is left
    // alone.
    if (backend().hogOwner(device) != self) return;
    backend().writeHogOwner(device, false);
    if (backend().hogOwner(device) == self) backend().writeHogOwner(device, true);
}

double nominalRate(uint32_t device) { return backend().readNominalRate(device).value_or(0.0); }
double listedNominalRate(uint32_t device) { return backend().listedNominalRate(device).value_or(0.0); }

bool setNominalRate(uint32_t device, double rate, bool settle) {
    // A device already at the rate returns at once, without a write or the settling pause. An
    // unreadable rate counts as 0 and so goes on to the write.
    if (near(nominalRate(device), rate)) return true;
    if (!backend().writeNominalRate(device, rate)) return false;
    // The new rate may show up late, so it is read up to 30 times, 50 ms apart, about 1.5 s in
    // all. The read after the loop catches a change that arrived during the last pause.
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (near(nominalRate(device), rate)) {
            if (settle) backend().pause(0.060);
            return true;
        }
        backend().pause(0.050);
    }
    return near(nominalRate(device), rate);
}

// A supported rate is returned as is. Otherwise the choice stays in the rate's family: the
// smallest whole multiple above it, then the highest rate below it. With 44100, 48000 and 176400
// listed, 88200 gives 176400; with only 44100 and 48000, 96000 gives 48000.
double bestRate(double rate, const AudioDevice& device) {
    for (const auto& range : device.rateRanges)
        if (range.contains(rate)) return rate;
    const auto whole = static_cast<int64_t>(rate);
    const int64_t base = whole % 44100 == 0 ? 44100 : 48000;
    std::vector<double> candidates;
    for (double r : device.sampleRates)
        if (static_cast<int64_t>(r) % base == 0) candidates.push_back(r);
    std::optional<double> above, below;
    for (double c : candidates) {
        const auto ci = static_cast<int64_t>(c);
        // `whole > 0` must come before the remainder, which would otherwise divide by zero for
        // rates under 1 Hz.
        if (c > rate && whole > 0 && ci % whole == 0 && (!above || c < *above)) above = c;
        if (c < rate && (!below || c > *below)) below = c;
    }
    if (above) return *above;
    if (below) return *below;
    // Nothing in the family fits, so the highest listed rate is taken whatever its family.
    if (!device.sampleRates.empty()) return *std::max_element(device.sampleRates.begin(), device.sampleRates.end());
    return device.maxRate();
}

std::optional<PhysicalFormat> physicalFormat(uint32_t device) { return backend().physicalFormat(device); }

}  // namespace DeviceLayer
}  // namespace quavel
