#pragma once
// Reads an audio file through FFmpeg as planar 32-bit float at the file's own
// rate. Used for impulse responses (WAV, AIFF, FLAC and whatever else FFmpeg
// decodes).

#include <cstddef>
#include <string>
#include <vector>

namespace quavel {

struct AudioFileData {
    std::vector<std::vector<float>> channels;  // at most maxChannels, each of `frames` samples
    double rate = 0;
    int fileChannels = 0;  // channels in the file
    size_t frames = 0;
};

// Decodes at most maxSeconds × rate frames (truncated) and at most maxFrames
// (0: no frame limit), keeping the first maxChannels channels. Throws IRError
// with domain "FFmpeg", the native code and the failed call's name when the
// file cannot be opened or decoded.
AudioFileData readAudioFile(const std::string& path, double maxSeconds, size_t maxFrames, int maxChannels);

}  // namespace quavel
