/*
 * Turns FFmpeg's negative return codes into exceptions: check() lets other results through, and
 * the error takes its message from errorText().
 */
#include "Platform/Ffmpeg/FfmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace quavel::ffmpeg {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) return "FFmpeg error " + std::to_string(code);
    return text;
}

FfmpegError::FfmpegError(std::string call, int code)
    : CallError(call, code, call + ": " + errorText(code)), description_(errorText(code)) {}

int FfmpegError::systemError() const {
    // AVERROR(e) is -e; FFmpeg's own codes are tags far below any errno.
    const int e = -code();
    return e > 0 && e < 4096 ? e : 0;
}

bool FfmpegError::notAudio() const {
    return code() == AVERROR_INVALIDDATA || code() == AVERROR_STREAM_NOT_FOUND || code() == AVERROR_DEMUXER_NOT_FOUND;
}

int check(int rc, const char* call) {
    if (rc < 0) throw FfmpegError(call, rc);
    return rc;
}

}  // namespace quavel::ffmpeg
