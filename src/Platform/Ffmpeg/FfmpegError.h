#pragma once
// FFmpeg's failures as one error type that keeps the native code and the name
// of the call that failed.

#include <string>

#include "Platform/CallError.h"

namespace quavel::ffmpeg {

class FfmpegError : public CallError {
public:
    FfmpegError(std::string call, int code);
    int code() const { return int(CallError::code()); }              // an AVERROR value
    const std::string& description() const { return description_; }  // FFmpeg's own text (English)
    // The errno value a failed system call gave FFmpeg; 0 for FFmpeg's own failures.
    int systemError() const;
    // The file holds no audio FFmpeg recognises: its data is not what its
    // format says, no format knows it, or it has no audio stream.
    bool notAudio() const;

private:
    std::string description_;
};

// FFmpeg's text for an AVERROR code.
std::string errorText(int code);

// Throws FfmpegError(call, rc) when rc is negative; returns rc otherwise.
int check(int rc, const char* call);

}  // namespace quavel::ffmpeg
