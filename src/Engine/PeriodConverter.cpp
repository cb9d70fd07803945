/*
 * Turns one rendered period of planar samples into the device's interleaved byte format,
 * resampling when the rates differ. The create step sizes all buffers once, so converting a period
 * resizes none of them. The render fills the planes through buffers_, then convert() or flush()
 * leaves the result in bytes_ and returns its length in frames. Each call overwrites the bytes of
 * the one before, so they must be written out first.
 */
#include "Engine/PeriodConverter.h"

#include <algorithm>
#include <cmath>

#include "Engine/OutputConversion.h"

namespace quavel {

std::unique_ptr<PeriodConverter> PeriodConverter::create(unsigned channels, unsigned streamRate, unsigned deviceRate,
                                                         unsigned long periodFrames, PcmFormat format) {
    std::unique_ptr<PeriodConverter> conv(new PeriodConverter());
    const unsigned ch = std::max(channels, 1u);
    conv->channels_ = ch;
    conv->format_ = format;
    const bool converting = deviceRate != streamRate;
    if (converting) {
        conv->resampler_ =
            soxr::Resampler::create(double(streamRate), double(deviceRate), ch, soxr::Resampler::Input::planar);
        if (!conv->resampler_) return nullptr;
        // Rounded up so that the input covers a whole device period: 1024 frames at 48000 from a
        // 44100 stream need 940.8, so 941 are rendered.
        conv->renderFrames_ = static_cast<unsigned long>(std::ceil(double(periodFrames) * streamRate / deviceRate));
    } else {
        conv->renderFrames_ = periodFrames;
    }
    conv->planar_.assign(ch, std::vector<float>(conv->renderFrames_));
    conv->buffers_.resize(ch);
    conv->planes_.resize(ch);
    conv->words_.resize(ch);
    // The float and integer views share one plane's memory, and these pointers hold only while
    // planar_ is not resized.
    for (unsigned c = 0; c < ch; ++c) {
        conv->buffers_[c] = {conv->planar_[c].data(), static_cast<uint32_t>(conv->renderFrames_ * sizeof(float))};
        conv->words_[c] = conv->planes_[c] = conv->planar_[c].data();
    }
    // A resampler's output varies from call to call, hence the headroom: 2304 frames for a period
    // of 1024.
    const unsigned long outCapacity = converting ? periodFrames * 2 + 256 : periodFrames;
    if (converting) conv->interleaved_.resize(outCapacity * ch);
    conv->bytes_.resize(outCapacity * ch * size_t(pcmFormatBytes(format)));
    return conv;
}

unsigned long PeriodConverter::convert(uint32_t flags) {
    unsigned long frames = renderFrames_;
    // Integer samples bypass the resampler, even when there is one.
    if (flags & QUAVEL_RENDER_OUTPUT_IS_INTEGER) {
        OutputConversion::fromPlanarInt(words_.data(), channels_, frames, format_, bytes_.data());
    } else if (resampler_) {
        frames = resampler_->process(planes_.data(), renderFrames_, interleaved_.data(), interleaved_.size() / channels_);
        OutputConversion::fromInterleaved(interleaved_.data(), frames * channels_, format_, bytes_.data());
    } else {
        OutputConversion::fromPlanar(planes_.data(), channels_, frames, format_, bytes_.data());
    }
    return frames;
}

unsigned long PeriodConverter::flush() {
    if (!resampler_) return 0;
    const size_t done = resampler_->process(nullptr, 0, interleaved_.data(), interleaved_.size() / channels_);
    if (done > 0) OutputConversion::fromInterleaved(interleaved_.data(), done * channels_, format_, bytes_.data());
    return done;
}

unsigned long PeriodConverter::silence() {
    // Fills the whole capacity, which exceeds a period when converting.
    std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
    return bytes_.size() / (size_t(pcmFormatBytes(format_)) * channels_);
}

void PeriodConverter::clear() {
    if (resampler_) resampler_->clear();
}

}  // namespace quavel
