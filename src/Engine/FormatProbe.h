#pragma once
// What a file holds, as the player and the library show it. Keeps no state;
// callable from any thread. The tag reader calls sourceFormat(path).

#include <cstdint>
#include <optional>
#include <string>

#include "Records/SourceFormat.h"

namespace quavel::ffmpeg { class AudioFile; }

namespace quavel::FormatProbe {

struct CodecName {
    std::string name;
    bool lossless = true;
};

// Name and lossless flag by four-character format identifier ('flac', 'alac',
// 'lpcm', 'aac ', '.mp3', 'opus', ...) and the lower-cased extension. For an
// identifier the table does not know, the name is the extension upper-cased
// and the flag is FFmpeg's view of the codec when it has one (else lossless).
CodecName codecName(uint32_t formatID, const std::string& ext, std::optional<bool> codecLossless = std::nullopt);

// The source format of a file open through FFmpeg.
SourceFormat sourceFormat(const ffmpeg::AudioFile& file, const std::string& path);

// Native FLAC of more than 24 bits per sample, which FFmpeg does not decode:
// the file is decoded by libFLAC (LibFlacDecoder). By extension and stream
// information; a file whose stream information cannot be read stays with FFmpeg.
bool decodedByLibFlac(const std::string& path);

// The same, opening the file with the decoder that plays it. Throws DecodeError io("No se puede abrir %@: %@").
SourceFormat sourceFormat(const std::string& path);

}  // namespace quavel::FormatProbe
