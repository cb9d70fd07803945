// Cost of the output path per frame: the render callback (2 and 8 channels,
// bit-exact copy and volume ramp), the exact conversion into the device's
// format (beside libswresample's float-to-S16 conversion as a peer), and the
// share of one core the whole period takes at 192 kHz stereo.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

#include "Engine/OutputConversion.h"
#include "RealTime/quavel_rt.h"

using namespace quavel;

namespace {

constexpr uint32_t kPeriod = 1024;

struct Setup {
    quavel_rt* rt = quavel_rt_create();
    quavel_ring* ring;
    std::vector<float> source;
    std::vector<std::vector<float>> out;
    std::vector<quavel_buffer> buffers;
    quavel_buffer_list list{};

    explicit Setup(uint32_t channels) : ring(quavel_ring_create(kPeriod * 4, channels)) {
        quavel_rt_set_ring(rt, ring);
        source.resize(size_t(kPeriod) * channels);
        for (size_t i = 0; i < source.size(); ++i) source[i] = 0.5f * std::sin(float(i) * 0.001f);
        out.assign(channels, std::vector<float>(kPeriod));
        for (auto& o : out) buffers.push_back({o.data(), kPeriod * 4});
        list = {channels, buffers.data()};
    }
    ~Setup() {
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        quavel_rt_destroy(rt);
    }
    void period() {
        quavel_ring_write(ring, source.data(), kPeriod);
        quavel_render(rt, nullptr, nullptr, 0, kPeriod, &list);
    }
};

// Seconds per frame (shown with an SI prefix: "6n" is 6 ns).
void perFrame(benchmark::State& state) {
    state.counters["s_per_frame"] = benchmark::Counter(double(state.iterations()) * kPeriod,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ring write of one period alone, to subtract from the figures below.
void BM_RingWrite(benchmark::State& state) {
    Setup s(uint32_t(state.range(0)));
    for (auto _ : state) {
        quavel_ring_write(s.ring, s.source.data(), kPeriod);
        quavel_ring_reset(s.ring);
    }
    perFrame(state);
}
BENCHMARK(BM_RingWrite)->Arg(2)->Arg(8);

// One period written to the ring and rendered; arg 1 = bit-exact, 0 = volume ramp.
void BM_Render(benchmark::State& state) {
    Setup s(uint32_t(state.range(0)));
    quavel_rt_set_bitexact(s.rt, int32_t(state.range(1)));
    float volume = 0.5f;
    for (auto _ : state) {
        volume = volume == 0.5f ? 0.6f : 0.5f;  // keeps the ramp working
        quavel_rt_set_volume(s.rt, volume);
        s.period();
        benchmark::DoNotOptimize(s.out[0][kPeriod - 1]);
    }
    perFrame(state);
}
BENCHMARK(BM_Render)->Args({2, 1})->Args({2, 0})->Args({8, 1})->Args({8, 0});

void BM_Convert(benchmark::State& state) {
    const auto format = PcmFormat(state.range(0));
    Setup s(2);
    s.period();
    const float* planes[] = {s.out[0].data(), s.out[1].data()};
    std::vector<uint8_t> bytes(kPeriod * 2 * 4);
    for (auto _ : state) {
        OutputConversion::fromPlanar(planes, 2, kPeriod, format, bytes.data());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(pcmFormatName(format));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPeriod * 2);
}
BENCHMARK(BM_Convert)
    ->Arg(int(PcmFormat::S16_LE))
    ->Arg(int(PcmFormat::S24_3LE))
    ->Arg(int(PcmFormat::S24_LE))
    ->Arg(int(PcmFormat::S32_LE))
    ->Arg(int(PcmFormat::FLOAT_LE));

// The peer: libswresample converting planar float to interleaved S16 (no rate change).
void BM_ConvertPeerSwresample(benchmark::State& state) {
    Setup s(2);
    s.period();
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, 44100, &layout, AV_SAMPLE_FMT_FLTP, 44100, 0, nullptr);
    swr_init(swr);
    std::vector<uint8_t> bytes(kPeriod * 2 * 2);
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(s.out[0].data()),
                           reinterpret_cast<const uint8_t*>(s.out[1].data())};
    uint8_t* out[] = {bytes.data()};
    for (auto _ : state) {
        swr_convert(swr, out, kPeriod, in, kPeriod);
        benchmark::DoNotOptimize(bytes.data());
    }
    swr_free(&swr);
    state.SetLabel("swresample FLTP->S16");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPeriod * 2);
}
BENCHMARK(BM_ConvertPeerSwresample);

// The output thread's work for one period at 192 kHz stereo (render with a
// ramp, conversion to S24_3LE), as the share of one core it needs in real time.
void BM_CoreShareAt192k(benchmark::State& state) {
    Setup s(2);
    quavel_rt_set_bitexact(s.rt, 0);
    const float* planes[] = {s.out[0].data(), s.out[1].data()};
    std::vector<uint8_t> bytes(kPeriod * 2 * 3);
    for (auto _ : state) {
        s.period();
        OutputConversion::fromPlanar(planes, 2, kPeriod, PcmFormat::S24_3LE, bytes.data());
        benchmark::DoNotOptimize(bytes.data());
    }
    // CPU seconds per second of audio: "2m" is 0.2 % of one core.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * kPeriod / 192000.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoreShareAt192k);

}  // namespace
