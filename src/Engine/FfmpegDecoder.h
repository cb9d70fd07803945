#pragma once
// The decoder for every file FFmpeg reads (FLAC, ALAC, AAC, MP3, WAV, AIFF,
// CAF ...): float frames at the file's own rate, exact length and seeks.

#include "Engine/TrackDecoder.h"
#include "Platform/Ffmpeg/AudioFile.h"

namespace quavel {

class FfmpegDecoder final : public TrackDecoder {
public:
    // Throws DecodeError: io("No se puede abrir %@: %@") when FFmpeg cannot
    // open the file, unsupported for more than 32 channels.
    explicit FfmpegDecoder(const std::string& path);

    const SourceFormat& source() const override { return source_; }
    double outputRate() const override { return file_.sampleRate(); }
    int channels() const override { return file_.channels(); }
    int64_t totalFrames() const override { return file_.length(); }
    int64_t position() const override { return file_.position(); }
    bool isDoP() const override { return false; }
    std::string decodeDescription() const override;
    // Read and seek failures are ffmpeg::FfmpegError.
    int64_t read(float* out, int64_t frames) override { return file_.read(out, frames); }
    bool deliversIntegers() const override { return integers_; }
    int64_t readInt(int32_t* out, int64_t frames) override { return integers_ ? file_.read(out, frames) : 0; }
    void seek(int64_t frame) override { file_.seek(frame); }

    const ffmpeg::AudioFile& file() const { return file_; }

private:
    static ffmpeg::AudioFile open(const std::string& path);
    ffmpeg::AudioFile file_;
    SourceFormat source_;
    bool integers_ = false;
};

}  // namespace quavel
