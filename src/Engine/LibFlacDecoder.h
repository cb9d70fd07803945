#pragma once
// The decoder for native FLAC files of more than 24 bits per sample, which
// FFmpeg does not decode: libFLAC's integers, unconverted, at the file's own
// rate, with exact length and seeks. Every other file stays with FFmpeg.

#include <optional>

#include "Engine/TrackDecoder.h"
#include "Platform/Flac/FlacFile.h"

namespace quavel {

class LibFlacDecoder final : public TrackDecoder {
public:
    // Throws DecodeError: io("No se puede abrir %@: %@") when the file cannot
    // be opened or holds no FLAC stream.
    explicit LibFlacDecoder(const std::string& path);

    const SourceFormat& source() const override { return source_; }
    double outputRate() const override { return file_->info().sampleRate; }
    int channels() const override { return file_->info().channels; }
    int64_t totalFrames() const override { return file_->length(); }
    int64_t position() const override { return file_->position(); }
    bool isDoP() const override { return false; }
    std::string decodeDescription() const override;
    // Read and seek failures are flac::FlacError.
    int64_t read(float* out, int64_t frames) override { return file_->read(out, frames); }
    bool deliversIntegers() const override { return true; }
    int64_t readInt(int32_t* out, int64_t frames) override { return file_->read(out, frames); }
    void seek(int64_t frame) override { file_->seek(frame); }

private:
    std::optional<flac::FlacFile> file_;
    SourceFormat source_;
};

}  // namespace quavel
