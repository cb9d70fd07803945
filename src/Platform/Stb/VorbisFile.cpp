#include "Platform/Stb/VorbisFile.h"

#include <stb_vorbis.h>
// Its implementation leaves macros of one letter defined: a file compiled
// after this one in the same unit (a unity batch) must not meet them.
#undef L
#undef C
#undef R

namespace quavel {

VorbisError::VorbisError(const std::string& call, int code)
    : CallError(call, code, call + ": stb_vorbis error " + std::to_string(code)) {}

void VorbisFile::Close::operator()(stb_vorbis* v) const { stb_vorbis_close(v); }

VorbisFile::VorbisFile(const std::string& path) {
    int error = 0;
    v_.reset(stb_vorbis_open_filename(path.c_str(), &error, nullptr));
    if (!v_) throw VorbisError("stb_vorbis_open_filename", error);
    const stb_vorbis_info info = stb_vorbis_get_info(v_.get());
    channels_ = info.channels;
    sampleRate_ = info.sample_rate;
}

VorbisFile::~VorbisFile() = default;
VorbisFile::VorbisFile(VorbisFile&&) noexcept = default;
VorbisFile& VorbisFile::operator=(VorbisFile&&) noexcept = default;

int64_t VorbisFile::lengthInFrames() const { return stb_vorbis_stream_length_in_samples(v_.get()); }

int VorbisFile::read(float* out, int maxFrames) {
    return stb_vorbis_get_samples_float_interleaved(v_.get(), channels_, out, maxFrames * channels_);
}

bool VorbisFile::seek(unsigned frame) { return stb_vorbis_seek(v_.get(), frame) != 0; }

}  // namespace quavel
