#include "Engine/VorbisDecoder.h"

#include <algorithm>
#include <climits>

#include <stb_vorbis.h>

#include "Engine/DecodeError.h"
#include "Platform/FileName.h"
#include "Records/Loc.h"

namespace quavel {

VorbisDecoder::VorbisDecoder(const std::string& path) {
    int error = 0;
    v_ = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!v_) {
        throw DecodeError::unsupported(Loc::translate(
            "%@: no es Ogg Vorbis válido (¿Opus/FLAC dentro de Ogg? llegará en la fase 2).", {fileNameOf(path)}));
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v_);
    if (info.channels > kMaxDecodeChannels) {
        stb_vorbis_close(v_);
        throw tooManyChannels(info.channels);
    }
    source_ = SourceFormat{"Vorbis", double(info.sample_rate), 0, info.channels, false, false};
    totalFrames_ = stb_vorbis_stream_length_in_samples(v_);
}

VorbisDecoder::~VorbisDecoder() { stb_vorbis_close(v_); }

int64_t VorbisDecoder::read(float* out, int64_t frames) {
    const int ch = source_.channels;
    if (ch < 1) return 0;
    int64_t produced = 0;
    while (produced < frames) {
        const int64_t room = std::min<int64_t>(frames - produced, INT_MAX / ch);
        const int got = stb_vorbis_get_samples_float_interleaved(v_, ch, out + produced * ch, int(room * ch));
        if (got < 1) break;
        produced += got;
    }
    position_ += produced;
    return produced;
}

void VorbisDecoder::seek(int64_t frame) {
    // stb_vorbis counts frames in 32 bits.
    const int64_t target = std::clamp<int64_t>(frame, 0, std::min<int64_t>(totalFrames_, UINT_MAX));
    stb_vorbis_seek(v_, unsigned(target));
    position_ = target;
}

}  // namespace quavel
