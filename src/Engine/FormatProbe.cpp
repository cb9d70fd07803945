/*
 * Works out what a file holds from FFmpeg's stream description, the extension and, for FLAC, the
 * STREAMINFO block, whose bit depth wins when it can be read. Given only a path, it first picks
 * the decoder by that depth and then asks the decoder; FfmpegDecoder's constructor comes back here
 * with the file it has already opened.
 */
#include "Engine/FormatProbe.h"

#include "Engine/FfmpegDecoder.h"
#include "Engine/FLACStreamInfo.h"
#include "Engine/LibFlacDecoder.h"
#include "Platform/FileName.h"
#include "Platform/Ffmpeg/AudioFile.h"

namespace quavel::FormatProbe {

using ffmpeg::fourCC;

CodecName codecName(uint32_t formatID, const std::string& ext, std::optional<bool> codecLossless) {
    if (formatID == fourCC("alac")) return {"ALAC", true};
    if (formatID == fourCC("flac")) return {"FLAC", true};
    // The identifier is the same for PCM in any container, so the extension gives the name, WAV
    // when it is none of these.
    if (formatID == fourCC("lpcm")) {
        if (ext == "aif" || ext == "aiff" || ext == "aifc") return {"AIFF", true};
        if (ext == "caf") return {"CAF", true};
        return {"WAV", true};
    }
    if (formatID == fourCC("opus")) return {"Opus", false};
    for (uint32_t aac : {fourCC("aac "), fourCC("aace"), fourCC("aach"), fourCC("aacl"), fourCC("aacp")})
        if (formatID == aac) return {"AAC", false};
    if (formatID == fourCC(".mp3")) return {"MP3", false};
    std::string upper = ext;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // A codec FFmpeg knows to be lossy is never called lossless.
    return {upper, codecLossless.value_or(true)};
}

SourceFormat sourceFormat(const ffmpeg::AudioFile& file, const std::string& path) {
    const ffmpeg::StreamDescription& d = file.description();
    const CodecName codec = codecName(d.formatID, extensionOf(path), d.lossless);
    int bits = 0;
    if (d.formatID == fourCC("alac") || d.formatID == fourCC("flac")) {
        const int raw = d.sourceBitDepth;
        // Any other depth counts as not known, 0.
        bits = raw == 16 || raw == 20 || raw == 24 || raw == 32 ? raw : 0;
    } else if (d.formatID == fourCC("lpcm")) {
        bits = d.bitsPerChannel;
    }
    // Goes by the name, so a .flac file with an identifier codecName() does not know is read too.
    // A 12-bit FLAC, 0 so far, gets its 12 here.
    if (codec.name == "FLAC") {
        try {
            bits = FLACStreamInfo::read(path).bitsPerSample;
        } catch (const std::exception&) {
            // keep what the stream description says
        }
    }
    return SourceFormat{codec.name, d.sampleRate, bits, d.channels, false, codec.lossless};
}

bool decodedByLibFlac(const std::string& path) {
    if (extensionOf(path) != "flac") return false;
    try {
        // 24 bits stay with FFmpeg, 32 go to libFLAC.
        return FLACStreamInfo::read(path).bitsPerSample > 24;
    } catch (const std::exception&) {
        return false;  // FFmpeg says what is wrong with it
    }
}

SourceFormat sourceFormat(const std::string& path) {
    if (decodedByLibFlac(path)) return LibFlacDecoder(path).source();
    // The decoder is a temporary: the format is copied into the result before it goes and closes
    // the file.
    return FfmpegDecoder(path).source();
}

}  // namespace quavel::FormatProbe
