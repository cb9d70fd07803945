#pragma once
// The playback core with made-up tracks and an output whose render calls the
// test makes itself: rendered frames are the test's clock, so every check on
// what is heard and when is exact and independent of the machine's speed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/DecodeError.h"
#include "Engine/OutputUnit.h"
#include "Engine/PlaybackCore.h"
#include "support/FakeDeviceBackend.h"

namespace quavel::test {

// Sample `frame` of channel `ch` of a made-up track: exact in float.
inline float fakeSample(int seed, int64_t frame, int ch) {
    return float(int((seed * 7919 + frame * 31 + ch * 17) % 2001) - 1000) / 1024.0f;
}

struct FakeTrackShape {
    double rate = 44100;
    int channels = 2;
    int64_t frames = 20000;
    int seed = 1;
    bool failOpen = false;
    bool dop = false;              // opened as DoP when the mode asks for it
    int64_t failReadAt = -1;       // a read reaching this frame throws
    bool integers = false;         // the frames are also read as integers (lossless PCM)
    bool failDescription = false;  // decodeDescription throws, as no decoder is asked to
};

class FakeDecoder final : public TrackDecoder {
public:
    FakeDecoder(const FakeTrackShape& shape, bool dop) : shape_(shape), dop_(dop) {
        source_.codec = dop ? "DSF" : "FLAC";
        source_.sampleRate = shape.rate;
        source_.bitDepth = dop ? 1 : 16;
        source_.channels = shape.channels;
        source_.lossless = true;
        source_.isDSD = dop;
    }
    const SourceFormat& source() const override { return source_; }
    double outputRate() const override { return shape_.rate; }
    int channels() const override { return shape_.channels; }
    int64_t totalFrames() const override { return shape_.frames; }
    int64_t position() const override { return pos_; }
    bool isDoP() const override { return dop_; }
    std::string decodeDescription() const override {
        if (shape_.failDescription) throw std::runtime_error("the description cannot be made");
        return dop_ ? "fake DoP" : "fake";
    }
    int64_t read(float* out, int64_t frames) override {
        const int64_t n = std::min(frames, shape_.frames - pos_);
        if (shape_.failReadAt >= 0 && pos_ + n > shape_.failReadAt) throw DecodeError::io("dañado");
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < shape_.channels; ++c)
                out[i * shape_.channels + c] = fakeSample(shape_.seed, pos_ + i, c);
        pos_ += n;
        if (dop_ && n % 2 == 1) marker_ = marker_ == 0x05 ? 0xFA : 0x05;  // one marker per frame
        return n;
    }
    bool deliversIntegers() const override { return shape_.integers && !dop_; }
    int64_t readInt(int32_t* out, int64_t frames) override {
        if (!deliversIntegers()) return 0;
        const int64_t n = std::min(frames, shape_.frames - pos_);
        if (shape_.failReadAt >= 0 && pos_ + n > shape_.failReadAt) throw DecodeError::io("dañado");
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < shape_.channels; ++c)
                out[i * shape_.channels + c] = int32_t(double(fakeSample(shape_.seed, pos_ + i, c)) * 2147483648.0);
        pos_ += n;
        ++intReads;
        return n;
    }
    void seek(int64_t frame) override { pos_ = std::clamp<int64_t>(frame, 0, shape_.frames); }
    uint8_t dopMarker() const override { return marker_; }
    void continueDoPMarker(uint8_t m) override { marker_ = continuedWith = m; }

    uint8_t marker_ = 0x05;
    int continuedWith = -1;  // the marker handed over last; -1 when none was
    std::atomic<int> intReads{0};

private:
    FakeTrackShape shape_;
    bool dop_;
    SourceFormat source_;
    int64_t pos_ = 0;
};

// An output that renders only when the test says so.
class ManualPort final : public OutputPort {
public:
    struct Config {
        uint32_t device;
        double rate;
        int channels;
        OutputOptions options;
    };
    explicit ManualPort(quavel_rt* rt) : rt_(rt) {}

    void configure(uint32_t device, double rate, int channels, const OutputOptions& options) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = std::exchange(beforeConfigure, nullptr);
        }
        if (hook) hook();
        std::lock_guard lock(mutex_);
        running_ = false;
        error.reset();
        if (std::exchange(failOpen, false))
            throw OutputError::unavailable("Seleccionar dispositivo", -19, "snd_pcm_open: No such device");
        if (openUnanswered) throw OutputError::unanswered("snd_pcm_open: Connection timed out");
        if (options.dop && refuseDoP) throw OutputError::alsa("Formato de stream", -22);
        initialized_ = true;
        configs.push_back({device, rate, channels, options});
        captures.emplace_back();
    }
    void start() override {
        std::lock_guard lock(mutex_);
        if (failStart) throw OutputError::alsa("snd_pcm_start", -5);
        if (openUnanswered) throw OutputError::unanswered("snd_pcm_open: Connection timed out");
        if (initialized_) running_ = true;
        ++starts;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    void uninitialize() override {
        std::lock_guard lock(mutex_);
        running_ = false;
        initialized_ = false;
    }
    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return running_;
    }
    bool isInitialized() const override {
        std::lock_guard lock(mutex_);
        return initialized_;
    }
    std::optional<OutputError> deviceError() const override {
        std::lock_guard lock(mutex_);
        return error;
    }
    bool answers() const override {
        std::lock_guard lock(mutex_);
        ++answerAsks;
        return answering;
    }
    // The output thread's news, as the output's thread tells it.
    void tell(OutputEvent e) const { event(e); }
    // Set under the port's lock (the decode thread reads them).
    template <class F>
    void locked(F f) {
        std::lock_guard lock(mutex_);
        f();
    }

    // One render call of `frames` frames; false when the output is not running.
    bool render(uint32_t frames) {
        std::lock_guard lock(mutex_);
        if (!running_) return false;
        renderLocked(frames);
        periodTaken();  // under the lock, as the output's thread ends before a stop returns
        return true;
    }
    // One render call into the capture; the port's lock is held.
    void renderLocked(uint32_t frames) {
        const int ch = configs.back().channels;
        std::vector<std::vector<float>> planes(static_cast<size_t>(ch), std::vector<float>(frames));
        std::vector<quavel_buffer> buffers;
        for (auto& p : planes) buffers.push_back({p.data(), uint32_t(frames * sizeof(float))});
        quavel_buffer_list list{uint32_t(ch), buffers.data()};
        uint32_t flags = acceptIntegers ? QUAVEL_RENDER_ACCEPTS_INTEGER : 0u;
        const quavel_timestamp ts{0, 0};
        quavel_render(rt_, &flags, &ts, 0, frames, &list);
        const bool integer = flags & QUAVEL_RENDER_OUTPUT_IS_INTEGER;
        renderKinds.push_back(integer);
        auto& cap = captures.back();
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < ch; ++c) {
                float v = planes[size_t(c)][i];
                if (integer) {  // integers come back exactly as floats of the same scale
                    int32_t x;
                    std::memcpy(&x, &v, 4);
                    v = float(x) / 2147483648.0f;
                }
                cap.push_back(v);
            }
    }
    std::vector<Config> configsCopy() {
        std::lock_guard lock(mutex_);
        return configs;
    }
    std::vector<std::vector<float>> capturesCopy() {
        std::lock_guard lock(mutex_);
        return captures;
    }

    bool refuseDoP = false;
    bool failStart = false;
    bool failOpen = false;                     // the next configure finds the device unavailable (once)
    // Every configure, and every start (which opens a stream given up
    // anew), meets an open not answered in time, until cleared.
    bool openUnanswered = false;
    std::function<void()> beforeConfigure;     // runs (once) as the next configure begins
    std::optional<OutputError> error;          // what deviceError() reports; a configure clears it
    bool answering = true;                     // what answers() tells
    mutable int answerAsks = 0;                // answers() was asked so often
    bool acceptIntegers = false;     // render calls may hand back integers
    std::vector<bool> renderKinds;   // per render call: it handed back integers
    int starts = 0;
    std::vector<Config> configs;
    std::vector<std::vector<float>> captures;  // one per configuration, interleaved

private:
    quavel_rt* rt_;
    mutable std::mutex mutex_;
    bool running_ = false;
    bool initialized_ = false;
};

// Polls until `done` holds; fails the test after a generous bound instead of hanging.
inline bool eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "condition never became true";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline uint32_t ringCapacityFor(double rate) {
    uint32_t c = 1024;
    while (c < uint32_t(rate * 2)) c *= 2;
    return c;
}

struct CoreHarness {
    FakeDeviceBackend backend;
    std::map<std::string, FakeTrackShape> files;
    std::mutex openedMutex;
    std::vector<std::string> opened;      // paths in the order they were opened
    std::vector<FakeDecoder*> decoders;   // alive while the core holds them
    ManualPort* port = nullptr;
    TrackSource source = TrackSource::direct();
    std::unique_ptr<PlaybackCore> core;
    AudioDevice device;

    CoreHarness() {
        DeviceBackend::setShared(&backend);
        device.uid = "fake:dac";
        device.name = "Fake DAC";
        device.transport = "USB";
        device.outputChannels = 2;
        device.rateRanges = {{44100, 44100}, {48000, 48000}, {88200, 88200}, {96000, 96000},
                             {176400, 176400}, {192000, 192000}};
        device.sampleRates = AudioDevice::standardRatesWithin(device.rateRanges);
        device.id = backend.add(device);
    }
    ~CoreHarness() {
        if (core) core->shutdown();
        core.reset();
        DeviceBackend::setShared(nullptr);
    }

    // The real output's speed-up of real time; set before start().
    double outputPace = 1.0;
    // Opens the files in place of the made-up tracks when set (before start()).
    PlaybackCore::FileOpener realFiles;

    // realOutput: the output unit over the fake backend instead of the hand-driven port.
    void start(bool realOutput = false) {
        PlaybackCore::Services services;
        services.outputPace = outputPace;
        services.openFile = [this](const std::string& path, DSDOutputMode mode, double,
                                   const std::function<bool(double)>& dopAllowed) -> std::unique_ptr<TrackDecoder> {
            std::lock_guard lock(openedMutex);
            opened.push_back(path);
            auto it = files.find(path);
            if (it == files.end() || it->second.failOpen)
                throw DecodeError::io("No se puede abrir " + path);
            FakeTrackShape shape = it->second;
            const bool dop = shape.dop && mode == DSDOutputMode::dop && dopAllowed(shape.rate);
            if (shape.dop && !dop) shape.rate = 176400;  // converted to PCM
            auto d = std::make_unique<FakeDecoder>(shape, dop);
            decoders.push_back(d.get());
            return d;
        };
        if (realFiles) services.openFile = realFiles;
        services.source = source;
        if (!realOutput)
            services.makeOutput = [this](quavel_rt* rt) {
                auto p = std::make_unique<ManualPort>(rt);
                port = p.get();
                return p;
            };
        core = std::make_unique<PlaybackCore>(services);
        CoreConfig cfg;
        cfg.device = device;
        core->setConfig(cfg);
    }

    Track track(const std::string& path, FakeTrackShape shape, const std::string& album = "") {
        files[path] = shape;
        Track t;
        t.id = int64_t(files.size());
        t.path = path;
        t.title = path;
        t.album = album;
        return t;
    }
    size_t openCount() {
        std::lock_guard lock(openedMutex);
        return opened.size();
    }

    // Renders `frames` frames in pieces of at most `piece`, waiting each time
    // until the ring holds them, so nothing underruns.
    void render(int64_t frames, uint32_t piece = 1024) {
        int64_t done = 0;
        while (done < frames) {
            const auto want = uint32_t(std::min<int64_t>(piece, frames - done));
            if (!eventually([&] {
                    const auto st = core->status();
                    if (!port->isRunning() || st.output.streamRate <= 0) return false;
                    return st.bufferFill * ringCapacityFor(st.output.streamRate) >= want;
                }))
                return;
            ASSERT_TRUE(port->render(want));
            done += want;
        }
    }
    // Waits until the ring holds `frames` frames not yet rendered (the decode
    // thread may lag behind the test on a busy machine).
    void waitBuffered(int64_t frames) {
        eventually([&] {
            const auto st = core->status();
            return st.output.streamRate > 0 && st.bufferFill * ringCapacityFor(st.output.streamRate) >= double(frames);
        });
    }
    // Waits until the decode thread has filled the ring and waits for room:
    // it reads nothing more until the output takes from the ring. The ring
    // keeps the output's last frames for a rewrite (once it has taken that
    // many) and is written a chunk at a time.
    void waitRingFull() {
        eventually([&] {
            const auto st = core->status();
            const double rate = st.output.streamRate;
            if (rate <= 0) return false;
            const double kept = std::floor(rate * OutputUnit::kRewriteSeconds);
            const double room = ringCapacityFor(rate) * (1 - st.bufferFill) - kept;
            return room < PlaybackCore::kChunkFrames;
        });
    }
    void waitRunning() {
        eventually([&] { return port->isRunning(); });
    }
};

// The made-up track's frames [from, to) interleaved.
inline std::vector<float> expectedFrames(const FakeTrackShape& shape, int64_t from, int64_t to) {
    std::vector<float> out;
    for (int64_t f = from; f < to; ++f)
        for (int c = 0; c < shape.channels; ++c) out.push_back(fakeSample(shape.seed, f, c));
    return out;
}

}  // namespace quavel::test
