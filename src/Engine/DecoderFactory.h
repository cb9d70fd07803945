#pragma once
// Opens the right decoder for a local file by its extension (and, for FLAC,
// its depth: above 24 bits libFLAC decodes it). Keeps no state.

#include <functional>
#include <memory>
#include <string>

#include "Engine/TrackDecoder.h"
#include "Records/EngineTypes.h"

namespace quavel::DecoderFactory {

// dsdGainDB is used only when DSD is converted to PCM. dopAllowedRate is asked,
// for DSD files in DoP mode only, whether the device takes the DoP frame rate
// (DSD rate / 16); when it says no, the file is converted to PCM at 176.4 kHz.
// Throws DecodeError, std::system_error (DSD files that cannot be read).
std::unique_ptr<TrackDecoder> open(const std::string& path, DSDOutputMode dsdMode, double dsdGainDB,
                                   const std::function<bool(double)>& dopAllowedRate);

// The decoder of a file that is no DSD, Ogg Vorbis or refused format: libFLAC
// for native FLAC deeper than 24 bits, FFmpeg for everything else (Opus too,
// which the engine refuses but the AirPlay stream plays). Throws DecodeError.
std::unique_ptr<TrackDecoder> openPcm(const std::string& path);

}  // namespace quavel::DecoderFactory
