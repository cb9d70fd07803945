#pragma once

#include <string>

namespace quavel {

// What a source file holds, as the probe reads it.
struct SourceFormat {
    std::string codec;      // "FLAC", "ALAC", "WAV", "AIFF", "CAF", "AAC", "MP3", "Opus",
                            // "Vorbis", "DSF", "DFF", or the upper-cased file extension
    double sampleRate = 0;  // Hz; for DSD the 1-bit rate (2822400 for DSD64)
    int bitDepth = 0;       // 0 when not given or not meaningful (lossy); 1 for DSD
    int channels = 0;
    bool isDSD = false;
    bool lossless = false;

    bool operator==(const SourceFormat&) const = default;

    // One line for the player, the API and the inspector:
    //   DSD:  "DSD64 · 2,8224 MHz · 1 bit"   (decimal comma when the language is "es")
    //   PCM:  "FLAC · 44,1 kHz · 16 bits", or "MP3 · 44,1 kHz" with no bit depth.
    std::string summary() const;
};

}  // namespace quavel
