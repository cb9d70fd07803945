#pragma once
// A device backend without hardware: devices are records the test writes,
// exclusive use, rates and failures are switches, and every stream's bytes are
// kept. Header-only so any engine test program can use it.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/DeviceBackend.h"
#include "Platform/Alsa/AlsaError.h"

namespace quavel::test {

class FakeDeviceBackend : public DeviceBackend {
public:
    struct Device {
        AudioDevice info;
        std::optional<double> nominal = 48000;  // nullopt: the rate cannot be read
        // The rate the device ends up at after a write; by default the one asked.
        std::function<double(double)> settle = [](double r) { return r; };
        bool rateWriteFails = false;
        std::optional<int> owner = -1;    // hog owner; nullopt: unreadable
        bool hogRefused = false;          // writes of the owner have no effect
        bool busy = false;                // opening a stream fails with EBUSY
        std::vector<PcmFormat> formats = {PcmFormat::S16_LE, PcmFormat::S24_3LE, PcmFormat::S24_LE,
                                          PcmFormat::S32_LE, PcmFormat::FLOAT_LE};
        bool hasVolume = false;
        std::optional<float> volume;      // nullopt: the read fails
        std::optional<double> volumeDB;   // nullopt: no dB reading
        bool paces = false;
    };

    // One opened stream and what reached it.
    struct Stream {
        SinkRequest request;
        PcmSetup setup;
        std::vector<uint8_t> bytes;
        uint64_t frames = 0;
        bool dropped = false;
        bool writeAfterDrop = false;
    };

    // Failures injected into the next stream's writes, by frame position.
    uint64_t xrunAtFrame = 0;    // one -EPIPE when this many frames were written (0: never)
    uint64_t unplugAtFrame = 0;  // -ENODEV from this many frames on (0: never)
    uint64_t takesUpToFrame = 0; // takes nothing past this many frames, as a device that stopped (0: no limit)
    bool recoveryGivenUp = false; // a recovery is not answered in time: the stream is given up
    // Every write refused with -EINVAL from this many frames on, the stream
    // found sound by each recovery, as a server refuses a call it cannot
    // take (0: never); `refusals` counts them.
    uint64_t refuseAtFrame = 0;
    int refusals = 0;

    uint32_t add(AudioDevice info) {
        std::lock_guard lock(mutex);
        if (info.id == 0) info.id = deviceIdForUid(info.uid);
        Device d;
        d.info = info;
        order.push_back(info.id);
        devices[info.id] = d;
        return info.id;
    }
    Device& device(uint32_t id) { return devices.at(id); }

    std::vector<AudioDevice> outputDevices() override {
        std::lock_guard lock(mutex);
        std::vector<AudioDevice> out;
        for (auto id : order) out.push_back(devices.at(id).info);
        return out;
    }
    std::vector<uint32_t> volumeElements(uint32_t id) override {
        auto* d = find(id);
        return d && d->hasVolume ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
    }
    std::optional<float> readVolume(uint32_t id, uint32_t) override {
        auto* d = find(id);
        return d ? d->volume : std::nullopt;
    }
    std::optional<double> readVolumeDB(uint32_t id, uint32_t) override {
        auto* d = find(id);
        return d && d->hasVolume ? d->volumeDB : std::nullopt;
    }
    bool writeVolume(uint32_t id, uint32_t, float v) override {
        auto* d = find(id);
        if (!d || !d->hasVolume) return false;
        d->volume = v;
        return true;
    }
    std::optional<int> hogOwner(uint32_t id) override {
        auto* d = find(id);
        return d ? d->owner : std::nullopt;
    }
    bool writeHogOwner(uint32_t id, bool own) override {
        auto* d = find(id);
        ++hogWrites;
        if (!d || d->hogRefused) return false;
        d->owner = own ? int(getpid()) : -1;
        return true;
    }
    std::optional<double> readNominalRate(uint32_t id) override {
        auto* d = find(id);
        return d ? d->nominal : std::nullopt;
    }
    bool writeNominalRate(uint32_t id, double rate) override {
        auto* d = find(id);
        ++rateWrites;
        if (!d || d->rateWriteFails) return false;
        d->nominal = d->settle(rate);
        return true;
    }
    std::optional<PhysicalFormat> physicalFormat(uint32_t id) override {
        auto* d = find(id);
        if (!d || d->formats.empty()) return std::nullopt;
        return PhysicalFormat{pcmFormatBits(d->formats.front()), d->formats.front() == PcmFormat::FLOAT_LE};
    }
    std::unique_ptr<PcmSink> openSink(uint32_t id, const SinkRequest& request) override;
    void pause(double seconds) override {
        std::lock_guard lock(mutex);
        pauses.push_back(seconds);
    }

    // The streams opened so far; copy under the lock.
    std::vector<Stream> streams() {
        std::lock_guard lock(mutex);
        return opened;
    }
    // Waits (without a deadline of its own: ctest's time-out bounds it) until
    // the newest stream has at least `frames` frames or a failure ended it.
    void waitForFrames(uint64_t frames) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !opened.empty() && (opened.back().frames >= frames || ended); });
    }

    std::mutex mutex;  // guards everything below and the devices' fields the sink reads
    std::condition_variable changed;
    std::map<uint32_t, Device> devices;
    std::vector<uint32_t> order;
    std::vector<Stream> opened;
    std::vector<double> pauses;
    bool canHold = false;     // streams can be held (paused) at the device
    bool stopsWhilePaused = false;  // streams that cannot hold are stopped while paused …
    long delayFrames = 0;           // … once this much silence after the music was written
    // Streams write again over what they queued (a sound server's own
    // protocol): they are kept full.
    bool rewrites = false;
    // What a stream tells it holds, whatever it was given (a device that
    // stands still with it); nullopt: it cannot tell.
    std::optional<long> holding;
    // What it tells once it took back what it queued (a server whose answers
    // a busy machine keeps late reads nearly dry); nullopt: as before.
    std::optional<long> holdingAfterRewind;
    bool dropGivenUp = false; // a drop is not answered in time: the stream is given up
    std::vector<bool> holds;  // each hold(on) asked of a stream that can
    bool ended = false;
    int rateWrites = 0;
    int hogWrites = 0;

private:
    Device* find(uint32_t id) {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : &it->second;
    }

    class Sink : public PcmSink {
    public:
        Sink(FakeDeviceBackend& owner, size_t index, PcmSetup setup, bool paces)
            : owner_(owner), index_(index), setup_(setup), paces_(paces) {}
        const PcmSetup& setup() const override { return setup_; }
        long write(const void* frames, unsigned long count) override {
            std::lock_guard lock(owner_.mutex);
            Stream& s = owner_.opened[index_];
            if (s.dropped) s.writeAfterDrop = true;
            if (owner_.unplugAtFrame && s.frames >= owner_.unplugAtFrame) {
                owner_.ended = true;
                owner_.changed.notify_all();
                return -ENODEV;
            }
            if (owner_.refuseAtFrame && s.frames >= owner_.refuseAtFrame) {
                ++owner_.refusals;
                owner_.changed.notify_all();
                return -EINVAL;
            }
            if (owner_.xrunAtFrame && s.frames >= owner_.xrunAtFrame) {
                owner_.xrunAtFrame = 0;
                return -EPIPE;
            }
            if (owner_.takesUpToFrame) {
                if (s.frames >= owner_.takesUpToFrame) return -EAGAIN;
                count = std::min<unsigned long>(count, owner_.takesUpToFrame - s.frames);
            }
            const size_t frameBytes = size_t(pcmFormatBytes(setup_.format)) * setup_.channels;
            const auto* p = static_cast<const uint8_t*>(frames);
            s.bytes.insert(s.bytes.end(), p, p + count * frameBytes);
            s.frames += count;
            owner_.changed.notify_all();
            return long(count);
        }
        int recover(int err) override {
            std::lock_guard lock(owner_.mutex);
            if (owner_.recoveryGivenUp) {
                owner_.ended = true;
                owner_.changed.notify_all();
                return -ETIMEDOUT;
            }
            return err == -ENODEV ? err : 0;
        }
        bool hold(bool on) override {
            std::lock_guard lock(owner_.mutex);
            if (!owner_.canHold) return false;
            owner_.holds.push_back(on);
            owner_.changed.notify_all();
            return true;
        }
        bool stopsWhilePaused() const override {
            std::lock_guard lock(owner_.mutex);
            return owner_.stopsWhilePaused;
        }
        long delay() override {
            std::lock_guard lock(owner_.mutex);
            return owner_.delayFrames;
        }
        bool drop() override {
            std::lock_guard lock(owner_.mutex);
            owner_.opened[index_].dropped = true;
            owner_.changed.notify_all();
            return !owner_.dropGivenUp;
        }
        long queued() override {
            std::lock_guard lock(owner_.mutex);
            return owner_.holding.value_or(-ENOSYS);
        }
        bool rewrites() const override {
            std::lock_guard lock(owner_.mutex);
            return owner_.rewrites;
        }
        // The stream's last `frames` frames are written again.
        void rewind(unsigned long frames) override {
            std::lock_guard lock(owner_.mutex);
            Stream& s = owner_.opened[index_];
            const uint64_t back = std::min<uint64_t>(frames, s.frames);
            s.frames -= back;
            s.bytes.resize(s.bytes.size() - size_t(back) * size_t(pcmFormatBytes(setup_.format)) * setup_.channels);
            if (owner_.holdingAfterRewind) owner_.holding = owner_.holdingAfterRewind;
        }
        bool pacesItself() const override { return paces_; }
        std::string pcmName() const override { return "fake"; }

    private:
        FakeDeviceBackend& owner_;
        size_t index_;
        PcmSetup setup_;
        bool paces_;
    };
};

inline std::unique_ptr<PcmSink> FakeDeviceBackend::openSink(uint32_t id, const SinkRequest& request) {
    std::lock_guard lock(mutex);
    auto* d = find(id);
    if (!d) throw AlsaError("snd_pcm_open", -ENODEV);
    if (d->busy) throw AlsaError("snd_pcm_open", -EBUSY);
    PcmSetup setup;
    auto it = std::find_first_of(request.formats.begin(), request.formats.end(), d->formats.begin(), d->formats.end());
    if (it == request.formats.end()) throw AlsaError("snd_pcm_hw_params_set_format", -EINVAL);
    setup.format = *it;
    setup.channels = request.channels;
    setup.rate = request.rate;
    setup.periodFrames = std::max(16u, unsigned(request.rate * request.periodSeconds));
    setup.bufferFrames = setup.periodFrames * request.periods;
    opened.push_back(Stream{request, setup, {}, 0, false, false});
    ended = false;
    return std::make_unique<Sink>(*this, opened.size() - 1, setup, d->paces);
}

}  // namespace quavel::test
