/*
 * Convolves each channel with its own impulse response by partitioned FFT overlap-save, in place
 * on interleaved audio. A Lane gathers input into blocks of B samples while handing out the
 * previous block's result, so its output runs one block late. Channels without a response pass
 * through a delay line instead. With parallel lanes, lane 0 runs on the calling thread and each
 * other lane on a helper, and process() returns only when all have finished.
 */
#include "Engine/DSP/ConvolutionStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/ThreadTop.h"

namespace quavel {

namespace {

constexpr int B = ConvolutionStage::kBlock;

// Clones are chosen by an ifunc resolver at load time, which runs before
// ThreadSanitizer's runtime is ready; sanitizer builds use the plain loop.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUAVEL_SIMD_CLONES
#else
#define QUAVEL_SIMD_CLONES __attribute__((target_clones("avx512f", "arch=haswell", "default")))
#endif

// acc += x · h over 1024 complex bins in split form. The hot loop of long
// responses: built for AVX-512, AVX2 and plain SSE, picked at load time.
QUAVEL_SIMD_CLONES __attribute__((optimize("O3", "fp-contract=fast")))
void multiplyAdd(float* __restrict accRe, float* __restrict accIm, const float* __restrict xRe,
                 const float* __restrict xIm, const float* __restrict hRe, const float* __restrict hIm) {
    // Treats bin 0 like any other, although it packs two unrelated real values; runBlock()
    // overwrites that bin afterwards.
    for (int k = 0; k < B; ++k) {
        const float xr = xRe[k], xi = xIm[k], hr = hRe[k], hi = hIm[k];
        accRe[k] += xr * hr - xi * hi;
        accIm[k] += xr * hi + xi * hr;
    }
}

// FFTW's r2c layout (1025 complex bins) to split form with the real DC value
// in re[0] and the real Nyquist value in im[0].
void packSpectrum(const float* cplx, float* re, float* im) {
    re[0] = cplx[0];
    // Bins 0 and B of a real signal have no imaginary part, so both fit in one slot and nothing is
    // lost.
    im[0] = cplx[2 * B];
    for (int k = 1; k < B; ++k) {
        re[k] = cplx[2 * k];
        im[k] = cplx[2 * k + 1];
    }
}

void unpackSpectrum(const float* re, const float* im, float* cplx) {
    cplx[0] = re[0];
    cplx[1] = 0;
    cplx[2 * B] = im[0];
    cplx[2 * B + 1] = 0;
    for (int k = 1; k < B; ++k) {
        cplx[2 * k] = re[k];
        cplx[2 * k + 1] = im[k];
    }
}

}  // namespace

// The partition count rounds up: 3000 taps need 3 partitions of 1024. An empty response still gets
// one, all zeros.
ConvolutionStage::Lane::Lane(size_t filterLength)
    : P_(std::max<int>(1, static_cast<int>((filterLength + B - 1) / B))),
      hRe_(size_t(P_) * B), hIm_(size_t(P_) * B), xRe_(size_t(P_) * B), xIm_(size_t(P_) * B),
      accRe_(B), accIm_(B), timeBuf_(2 * B), spectrum_(2 * (B + 1)), prevIn_(B), inBlock_(B),
      pending_(B) {}

void ConvolutionStage::Lane::setResponse(const std::vector<float>& ir) {
    for (int k = 0; k < P_; ++k) {
        // Each partition is at most B taps followed by B zeros; that padding is what keeps the
        // second half of every inverse transform free of wrap-around.
        std::fill(timeBuf_.data(), timeBuf_.data() + 2 * B, 0.0f);
        const size_t from = size_t(k) * B;
        const size_t to = std::min(ir.size(), from + B);
        if (from < to) std::copy(ir.begin() + from, ir.begin() + to, timeBuf_.data());
        fftw::forward2048(timeBuf_.data(), spectrum_.data());
        packSpectrum(spectrum_.data(), hRe_.data() + size_t(k) * B, hIm_.data() + size_t(k) * B);
    }
    std::fill(timeBuf_.data(), timeBuf_.data() + 2 * B, 0.0f);
}

// Any frame count works, since fill_ carries a part-filled block over to the next call. From an
// empty block, 1500 frames run one block of 1024 and leave 476 waiting.
void ConvolutionStage::Lane::process(float* buffer, int frames, int stride, float scale) {
    int i = 0;
    while (i < frames) {
        const int n = std::min(frames - i, B - fill_);
        float* p = buffer + size_t(i) * stride;
        float* in = inBlock_.data() + fill_;
        const float* out = pending_.data() + fill_;
        for (int t = 0; t < n; ++t) {
            // Input and output share the same cell, so the sample must be saved before it is
            // overwritten.
            in[t] = p[size_t(t) * stride];
            p[size_t(t) * stride] = out[t];
        }
        fill_ += n;
        i += n;
        if (fill_ == B) {
            runBlock(scale);
            fill_ = 0;
        }
    }
}

void ConvolutionStage::Lane::runBlock(float scale) {
    // Overlap-save window: previous block followed by the new one.
    std::memcpy(timeBuf_.data(), prevIn_.data(), B * sizeof(float));
    std::memcpy(timeBuf_.data() + B, inBlock_.data(), B * sizeof(float));
    // Must follow the window's assembly, which still needed the older block.
    std::memcpy(prevIn_.data(), inBlock_.data(), B * sizeof(float));

    // The ring steps backwards, so higher slots hold older windows. With P_ = 3, head_ goes from 0
    // to 2, and the window before it is found at (2 + 1) % 3 = 0. Adding P_ keeps the operand from
    // going negative.
    head_ = (head_ - 1 + P_) % P_;
    fftw::forward2048(timeBuf_.data(), spectrum_.data());
    packSpectrum(spectrum_.data(), xRe_.data() + size_t(head_) * B, xIm_.data() + size_t(head_) * B);

    // Slot (head + j) mod P holds the window of j blocks ago; it meets partition j.
    std::fill(accRe_.data(), accRe_.data() + B, 0.0f);
    std::fill(accIm_.data(), accIm_.data() + B, 0.0f);
    float dc = 0, nyquist = 0;
    for (int j = 0; j < P_; ++j) {
        const size_t slot = size_t((head_ + j) % P_) * B;
        const size_t part = size_t(j) * B;
        multiplyAdd(accRe_.data(), accIm_.data(), xRe_.data() + slot, xIm_.data() + slot,
                    hRe_.data() + part, hIm_.data() + part);
        dc += xRe_[slot] * hRe_[part];
        nyquist += xIm_[slot] * hIm_[part];
    }
    // Bin 0 carries two real values, not one complex one.
    accRe_[0] = dc;
    accIm_[0] = nyquist;

    unpackSpectrum(accRe_.data(), accIm_.data(), spectrum_.data());
    fftw::inverse2048(spectrum_.data(), timeBuf_.data());
    // The second half is free of circular wrap-around.
    const float* tail = timeBuf_.data() + B;
    for (int k = 0; k < B; ++k) pending_[k] = tail[k] * scale;
}

ConvolutionStage::ConvolutionStage(const std::vector<std::vector<float>>& ir, float scale, bool parallelLanes,
                                   int channels, int lead)
    : scale_(scale), lead_(std::max(0, lead)) {
    lanes_.reserve(ir.size());
    for (const auto& response : ir) {
        auto lane = std::make_unique<Lane>(response.size());
        lane->setResponse(response);
        lanes_.push_back(std::move(lane));
    }
    // Channels beyond the responses, such as 4 of 6 when there are 2 lanes, are delayed by
    // latency() to stay aligned with the convolved ones.
    delayedChannels_ = std::max(0, channels - laneCount());
    delayed_.assign(size_t(latency()) * size_t(delayedChannels_), 0.0f);
    if (parallelLanes) {
        for (size_t k = 1; k < lanes_.size(); ++k) {
            auto helper = std::make_unique<Helper>();
            helpers_.push_back(std::move(helper));
        }
        // Threads start only once helpers_ is complete, because helperLoop() indexes the vector
        // and a later push_back could move its storage.
        for (size_t k = 0; k < helpers_.size(); ++k)
            helpers_[k]->thread = std::thread([this, k] { helperLoop(int(k) + 1); });
    }
}

ConvolutionStage::~ConvolutionStage() {
    // Set before the semaphores are released, so every woken helper sees it and leaves; the joins
    // then finish before the members are destroyed.
    quit_ = true;
    for (auto& h : helpers_) h->start.release();
    for (auto& h : helpers_) h->thread.join();
}

void ConvolutionStage::helperLoop(int lane) {
    auto& self = *helpers_[size_t(lane) - 1];
    for (;;) {
        self.start.acquire();
        if (quit_) return;
        // A lane that fails leaves its block as it was; the decode thread waits for it all the same.
        try {
            // A buffer with fewer channels than lanes leaves this helper idle for the job, but it
            // still signals done.
            if (lane < jobChannels_) lanes_[size_t(lane)]->process(jobBuffer_ + lane, jobFrames_, jobChannels_, scale_);
        } catch (...) {
            caughtAtThreadTop("Quavel.convolve");
        }
        self.done.release();
    }
}

void ConvolutionStage::process(float* buffer, int frames, int channels) {
    if (frames <= 0 || channels <= 0) return;
    const int used = std::min(channels, laneCount());
    if (!helpers_.empty()) {
        // The job fields are written before start is released and stay untouched until every done
        // is acquired, so the semaphores alone order access to them.
        jobBuffer_ = buffer;
        jobFrames_ = frames;
        jobChannels_ = channels;
        for (auto& h : helpers_) h->start.release();
        if (used > 0) lanes_[0]->process(buffer, frames, channels, scale_);
        // Can run alongside the helpers because it touches only channels from laneCount() on,
        // which no lane uses.
        delayUnconvolved(buffer, frames, channels);
        for (auto& h : helpers_) h->done.acquire();
        return;
    }
    for (int k = 0; k < used; ++k) lanes_[size_t(k)]->process(buffer + k, frames, channels, scale_);
    delayUnconvolved(buffer, frames, channels);
}

void ConvolutionStage::delayUnconvolved(float* buffer, int frames, int channels) {
    const int first = laneCount();
    const int n = std::min(channels - first, delayedChannels_);
    if (n <= 0) return;
    for (int i = 0; i < frames; ++i) {
        float* now = buffer + size_t(i) * size_t(channels) + size_t(first);
        // Swapping stores the current frame and takes out the one put there latency() frames
        // earlier; the first pass yields the initial silence.
        float* then = delayed_.data() + size_t(delayAt_) * size_t(delayedChannels_);
        for (int c = 0; c < n; ++c) std::swap(now[c], then[c]);
        delayAt_ = delayAt_ + 1 == latency() ? 0 : delayAt_ + 1;
    }
}

// Measures the level of the FFT round trip instead of assuming it: a unit impulse through a
// one-tap response of 1 comes out at index B, one block late, and its reciprocal is the correcting
// factor. The static local runs the probe once, even with several threads calling. A zero or
// non-finite result falls back to 1.
float ConvolutionStage::calibration() {
    static const float value = [] {
        ConvolutionStage probe({{1.0f}}, 1.0f);
        std::vector<float> impulse(2 * B, 0.0f);
        impulse[0] = 1.0f;
        probe.process(impulse.data(), 2 * B, 1);
        const float y = impulse[B];
        return (std::isfinite(y) && std::fabs(y) > 1e-12f) ? 1.0f / y : 1.0f;
    }();
    return value;
}

}  // namespace quavel
