#pragma once
// The periods the render callback gives (planar floats, or planar integers
// when it plays bit-exact), converted exactly into the device's sample
// format, interleaved, and through our own libsoxr conversion when the
// device runs at another rate than the stream. Holds the scratch of one
// configured stream; used only by the output thread while it runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/Soxr/Resampler.h"
#include "RealTime/quavel_rt.h"

namespace quavel {

class PeriodConverter {
public:
    // Periods of `periodFrames` device frames in `format`, of `channels`;
    // nothing when the rate conversion cannot be made. Channels below 1 count as 1.
    static std::unique_ptr<PeriodConverter> create(unsigned channels, unsigned streamRate, unsigned deviceRate,
                                                   unsigned long periodFrames, PcmFormat format);
    PeriodConverter(const PeriodConverter&) = delete;
    PeriodConverter& operator=(const PeriodConverter&) = delete;

    // The rates differ: our conversion runs.
    bool converting() const { return resampler_.has_value(); }
    // Stream frames asked of the render callback for each period.
    unsigned long renderFrames() const { return renderFrames_; }
    // The buffers the render callback writes a period into.
    quavel_buffer_list renderBuffers() { return {channels_, buffers_.data()}; }
    // Converts the period rendered (`flags` as the render left them) into
    // bytes(); the device frames it gave.
    unsigned long convert(uint32_t flags);
    // What the rate conversion still holds, into bytes(), a part at a time:
    // the device frames of this part, 0 when nothing is left.
    unsigned long flush();
    // Fills bytes() with silence (zero in every format written); the frames it holds.
    unsigned long silence();
    // The converted frames.
    const uint8_t* bytes() const { return bytes_.data(); }
    // Forgets what the rate conversion holds (a stop).
    void clear();

private:
    PeriodConverter() = default;

    unsigned channels_ = 0;
    PcmFormat format_ = PcmFormat::S16_LE;
    unsigned long renderFrames_ = 0;
    std::vector<std::vector<float>> planar_;
    std::vector<quavel_buffer> buffers_;
    std::vector<const float*> planes_;  // the planar buffers, as the converters read them
    std::vector<const void*> words_;    // the same buffers when the render hands back integers
    std::vector<float> interleaved_;    // the rate conversion's output
    std::vector<uint8_t> bytes_;
    std::optional<soxr::Resampler> resampler_;
};

}  // namespace quavel
