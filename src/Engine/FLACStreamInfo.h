#pragma once
// The STREAMINFO block of a FLAC file (after an ID3v2 tag, if one precedes it).

#include <cstdint>
#include <string>

namespace quavel {

struct FLACStreamInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int64_t totalSamples = 0;  // per channel; 0 when the encoder did not know

    // Throws std::system_error when the file cannot be opened or read, and
    // DecodeError io("No es FLAC") when it holds no FLAC signature.
    static FLACStreamInfo read(const std::string& path);
};

}  // namespace quavel
