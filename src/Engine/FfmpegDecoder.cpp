/*
 * Opens a file through FFmpeg and settles once, at construction, what it holds and whether its
 * samples can also be read as integers. A failure to open becomes a DecodeError with the file's
 * name and a reason.
 */
#include "Engine/FfmpegDecoder.h"

#include "Engine/DecodeError.h"
#include "Engine/FormatProbe.h"
#include "Platform/FileName.h"
#include "Records/Loc.h"
#include "Records/SystemErrorText.h"
#include "Platform/Ffmpeg/FfmpegError.h"

namespace quavel {

namespace {

// Why FFmpeg could not open a file, in the session's language where it is
// known (FFmpeg's own texts are English).
std::string reason(const ffmpeg::FfmpegError& e) {
    // A system error has the first word, then the finding that it is no audio; FFmpeg's English
    // text is left for the rest.
    if (const int err = e.systemError()) return SystemErrorText::meaning(err);
    if (e.notAudio()) return Loc::translate("no se reconoce como audio");
    return e.description();
}

}  // namespace

ffmpeg::AudioFile FfmpegDecoder::open(const std::string& path) {
    try {
        return ffmpeg::AudioFile(path);
    } catch (const ffmpeg::FfmpegError& e) {
        throw DecodeError::io(Loc::translate("No se puede abrir %@: %@", {fileNameOf(path), reason(e)}));
    }
}

FfmpegDecoder::FfmpegDecoder(const std::string& path) : file_(open(path)) {
    if (file_.channels() > kMaxDecodeChannels) throw tooManyChannels(file_.channels());
    source_ = FormatProbe::sourceFormat(file_, path);
    // Lossy, DSD, deeper than 24 bits or of unknown depth (0): the file is read as floats only,
    // and readInt() returns 0.
    integers_ = source_.lossless && !source_.isDSD && source_.bitDepth > 0 && source_.bitDepth <= 24 &&
                file_.integerSamples();
}

std::string FfmpegDecoder::decodeDescription() const {
    if (source_.lossless) return Loc::translate("%@ → Float32 · sin remuestreo", {source_.codec});
    return source_.codec + " → Float32 (FFmpeg)";
}

}  // namespace quavel
