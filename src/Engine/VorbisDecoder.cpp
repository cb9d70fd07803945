/*
 * Opens an Ogg Vorbis file, then hands out its frames as interleaved floats and moves the play
 * position. position_ is kept here, advanced by read and set by seek.
 */
#include "Engine/VorbisDecoder.h"

#include <algorithm>
#include <climits>

#include "Engine/DecodeError.h"
#include "Platform/FileName.h"
#include "Records/Loc.h"

namespace quavel {

VorbisDecoder::VorbisDecoder(const std::string& path) {
    try {
        file_.emplace(path);
    } catch (const VorbisError&) {
        throw DecodeError::unsupported(Loc::translate(
            "%@: no es Ogg Vorbis válido (Opus o FLAC dentro de Ogg no están soportados en esta versión).", {fileNameOf(path)}));
    }
    if (file_->channels() > kMaxDecodeChannels) throw tooManyChannels(file_->channels());
    source_ = SourceFormat{"Vorbis", double(file_->sampleRate()), 0, file_->channels(), false, false};
    totalFrames_ = file_->lengthInFrames();
}

int64_t VorbisDecoder::read(float* out, int64_t frames) {
    const int ch = source_.channels;
    if (ch < 1) return 0;
    int64_t produced = 0;
    while (produced < frames) {
        // The room is capped so that frames times channels still fits the int passed on: in
        // stereo, at most 1073741823 frames per call.
        const int64_t room = std::min<int64_t>(frames - produced, INT_MAX / ch);
        const int got = file_->read(out + produced * ch, int(room));
        // No more frames ends the loop, so a result below the request is how the caller sees the
        // end.
        if (got < 1) break;
        produced += got;
    }
    position_ += produced;
    return produced;
}

void VorbisDecoder::seek(int64_t frame) {
    // stb_vorbis counts frames in 32 bits.
    const int64_t target = std::clamp<int64_t>(frame, 0, std::min<int64_t>(totalFrames_, UINT_MAX));
    file_->seek(unsigned(target));
    position_ = target;
}

}  // namespace quavel
