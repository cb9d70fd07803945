#pragma once
// The decoder for Ogg Vorbis, over stb_vorbis. Writes straight into the
// caller's memory.

#include <optional>

#include "Engine/TrackDecoder.h"
#include "Platform/Stb/VorbisFile.h"

namespace quavel {

class VorbisDecoder final : public TrackDecoder {
public:
    // Throws DecodeError unsupported("%@: no es Ogg Vorbis válido ...") when
    // stb_vorbis cannot open the file (Opus or FLAC in Ogg, damage, no file).
    explicit VorbisDecoder(const std::string& path);

    const SourceFormat& source() const override { return source_; }
    double outputRate() const override { return source_.sampleRate; }
    int channels() const override { return source_.channels; }
    int64_t totalFrames() const override { return totalFrames_; }
    int64_t position() const override { return position_; }
    bool isDoP() const override { return false; }
    std::string decodeDescription() const override { return "Vorbis → Float32 (stb_vorbis)"; }
    int64_t read(float* out, int64_t frames) override;
    void seek(int64_t frame) override;

private:
    std::optional<VorbisFile> file_;
    SourceFormat source_;
    int64_t totalFrames_ = 0;
    int64_t position_ = 0;
};

}  // namespace quavel
