#include "Engine/DeviceSession.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/DecodeError.h"
#include "Engine/DeviceLayer.h"
#include "Platform/BoundedCalls.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

// Exclusive use and rate switching make no sense on these.
bool unsuitedTransport(const std::string& transport) {
    for (auto t : {AudioTransport::bluetooth, AudioTransport::airPlay, AudioTransport::virtualDevice,
                   AudioTransport::aggregate})
        if (transport == transportText(t)) return true;
    return false;
}

// The integer width that carries the source's samples unchanged; 0 lets the
// output prefer floats (lossy, DSD converted to PCM, or wider than 24 bits
// unless the decoder delivers them as integers).
int sourceBits(const TrackDecoder& decoder) {
    const SourceFormat& s = decoder.source();
    if (s.isDSD || !s.lossless || s.bitDepth <= 0) return 0;
    return s.bitDepth <= 24 || (s.bitDepth == 32 && decoder.deliversIntegers()) ? s.bitDepth : 0;
}

}  // namespace

DeviceSession::DeviceSession(quavel_rt* rt, std::unique_ptr<OutputPort> output, double pace, double stallSeconds)
    : rt_(rt), output_(std::move(output)), pace_(pace), stallSeconds_(stallSeconds) {}

OutputState DeviceSession::configure(const TrackDecoder& decoder, const CoreConfig& cfg,
                                     const PrepareRing& prepareRing, const ReopenAsPcm& reopenAsPcm) {
    try {
        return configureFor(decoder, cfg, prepareRing);
    } catch (const OutputError& e) {
        // DoP words survive only an exact path at the carrier rate; where the
        // output refuses that, the file plays converted to PCM instead (a
        // device that cannot be opened, or does not answer, takes neither).
        if (!decoder.isDoP() || e.deviceUnavailable() || e.deviceUnanswered()) throw;
        CoreConfig pcm = cfg;
        pcm.dsdMode = DSDOutputMode::pcm176;
        return configureFor(reopenAsPcm(pcm), pcm, prepareRing);
    }
}

OutputState DeviceSession::configureFor(const TrackDecoder& decoder, const CoreConfig& cfg,
                                        const PrepareRing& prepareRing) {
    key_.reset();  // until this succeeds, nothing may join the old output gaplessly
    if (!cfg.device) throw DecodeError::io(Loc::translate("No hay dispositivo de salida seleccionado"));
    const AudioDevice& d = *cfg.device;
    const double r = decoder.outputRate();
    const int channels = decoder.channels();
    const bool dop = decoder.isDoP();

    // Exclusive use of any other device ends here, whatever was configured last.
    if (hogged_ != 0 && hogged_ != d.id) {
        DeviceLayer::releaseHog(hogged_);
        hogged_ = 0;
    }
    const bool unsuited = unsuitedTransport(d.transport);
    bool hogFailed = false;
    if (!cfg.exclusive || unsuited) {
        if (hogged_ != 0) DeviceLayer::releaseHog(hogged_);
        hogged_ = 0;
    } else if (hogged_ != d.id) {
        if (DeviceLayer::takeHog(d.id))
            hogged_ = d.id;
        else
            hogFailed = true;
    }

    double nominal = DeviceLayer::nominalRate(d.id);
    originalRates_.try_emplace(d.id, nominal);
    bool rateSwitchFailed = false;
    // A sound server is asked for the track's own rate: it takes the stream
    // as it is (converting once, to its sink's rate, where that differs),
    // where a rate of its own had the stream converted here first.
    const bool server = d.transport == transportText(AudioTransport::virtualDevice);
    if ((cfg.autoRate && (!unsuited || server)) || dop) {
        const double target = dop ? r : DeviceLayer::bestRate(r, d);
        if (std::fabs(target - nominal) > 0.5) {
            rateSwitchFailed = !DeviceLayer::setNominalRate(d.id, target);
            nominal = DeviceLayer::nominalRate(d.id);
        }
    }

    prepareRing(r, channels);

    OutputOptions options;
    options.dop = dop;
    options.sourceBits = dop ? 24 : sourceBits(decoder);
    options.pace = pace_;
    options.stallSeconds = stallSeconds_;
    output_->configure(d.id, r, channels, options);
    key_ = Key{r, channels, dop, d.id};
    {
        std::lock_guard lock(volumeLock_);
        dop_ = dop;
    }

    const auto physical = DeviceLayer::physicalFormat(d.id);
    return OutputState{d.name,
                       d.uid,
                       d.transport,
                       r,
                       nominal,
                       physical ? physical->bits : 0,
                       physical ? physical->isFloat : false,
                       channels,
                       hogged_ == d.id,
                       hogFailed,
                       dop,
                       rateSwitchFailed,
                       output_->pcm()};
}

void DeviceSession::start() {
    finishing_ = false;
    quavel_rt_set_active(rt_, 1);
    output_->start();
}

void DeviceSession::stop() {
    output_->stop();
    quavel_rt_set_active(rt_, 0);
}

bool DeviceSession::finish(const std::function<bool()>& interrupted,
                           const std::function<void(std::optional<double>)>& waitForWork) {
    // The drain takes about the device's buffer: looked at a few times meanwhile.
    constexpr double kDrainLookSeconds = 0.01;
    finishing_ = true;
    while (!output_->finish()) {
        if (interrupted()) return false;
        waitForWork(kDrainLookSeconds);
    }
    finishing_ = false;
    quavel_rt_set_active(rt_, 0);
    return true;
}

bool DeviceSession::playOut(int64_t written, const std::function<bool()>& interrupted,
                            const std::function<void(std::optional<double>)>& waitForWork) {
    // What the ring holds is the stream's end: its last frames, less than a
    // period, are written at once rather than waited on as a late decoder's,
    // which would leave the device (a sound server) all but dry for them.
    quavel_rt_mark_end(rt_);
    for (;;) {
        // An output that is not running (it failed to start, or the device went
        // away) will never play the rest: it counts as played out.
        if (int64_t(quavel_rt_frames_rendered(rt_)) >= written || !output_->isRunning() || output_->deviceError()) {
            quavel_rt_set_active(rt_, 0);
            return true;
        }
        if (interrupted()) return false;
        std::optional<double> due;
        if (!quavel_rt_paused(rt_)) {
            const double rate = key_ ? key_->rate * pace_ : 0;
            const double rest = double(written - int64_t(quavel_rt_frames_rendered(rt_)));
            due = rate > 0 ? std::clamp(rest / rate, 0.001, 1.0) : 0.004;
        }
        waitForWork(due);
    }
}

void DeviceSession::endExclusive() {
    if (hogged_ != 0) {
        DeviceLayer::releaseHog(hogged_);
        hogged_ = 0;
    }
}

void DeviceSession::release() {
    // At quit nothing waits on a device known not to answer (a sound server
    // that stopped): its calls are left to their threads at once.
    const BoundedCalls::Sparing spared;
    if (output_->isInitialized()) output_->uninitialize();
    endExclusive();
    for (const auto& [device, rate] : originalRates_)
        if (rate > 0) DeviceLayer::setNominalRate(device, rate, /*settle=*/false);  // nothing opens after
    originalRates_.clear();
}

void DeviceSession::setVolume(float volume, bool bitExact) {
    std::lock_guard lock(volumeLock_);
    volume_ = volume;
    volumeBitExact_ = bitExact;
    publishVolume();
}

void DeviceSession::applyVolume() {
    std::lock_guard lock(volumeLock_);
    publishVolume();
}

void DeviceSession::publishVolume() {
    // At unity the volume changes no sample, wished or not: integers pass on as they are.
    quavel_rt_set_bitexact(rt_, (dop_ || volume_ == 1.0f || (volumeBitExact_ && volume_ >= 0.9999f)) ? 1 : 0);
    quavel_rt_set_volume(rt_, dop_ ? 1.0f : volume_);
    output_->wake();  // heard at once on a device that rewrites what it queued
}

}  // namespace quavel
