#pragma once
// An Ogg Vorbis file decoded by stb_vorbis, as interleaved 32-bit floats.
// Owns one stb_vorbis handle; used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/CallError.h"

struct stb_vorbis;

namespace quavel {

// code() is stb_vorbis's STBVorbisError.
class VorbisError : public CallError {
public:
    VorbisError(const std::string& call, int code);
};

class VorbisFile {
public:
    // Throws VorbisError("stb_vorbis_open_filename", …) when the file is no
    // Ogg Vorbis stream stb_vorbis can read (Opus or FLAC in Ogg, damage, no file).
    explicit VorbisFile(const std::string& path);
    ~VorbisFile();
    VorbisFile(VorbisFile&&) noexcept;
    VorbisFile& operator=(VorbisFile&&) noexcept;
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    int channels() const { return channels_; }
    unsigned sampleRate() const { return sampleRate_; }
    int64_t lengthInFrames() const;

    // Up to maxFrames frames of channels() interleaved floats into out; 0 at
    // the end. maxFrames · channels() stays within int.
    int read(float* out, int maxFrames);
    // The next read starts at frame; false when stb_vorbis could not seek there.
    bool seek(unsigned frame);

private:
    struct Close {
        void operator()(stb_vorbis* v) const;
    };
    std::unique_ptr<stb_vorbis, Close> v_;
    int channels_ = 0;
    unsigned sampleRate_ = 0;
};

}  // namespace quavel
