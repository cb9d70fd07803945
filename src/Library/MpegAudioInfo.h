#pragma once
// Stream information of an MPEG audio (Layer III) file from its own frames:
// rate and channels from the first frame, the length (and the bit rate) from
// its Xing, Info or VBRI header, and only when there is none by walking the
// frame headers to the end. Reads bounded pieces; never decodes.

#include <cstdint>
#include <optional>

namespace quavel {

class ReadOnlyFile;

namespace MpegAudioInfo {

struct Info {
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    // kbit/s of the audio frames alone (tags and pictures not counted): the
    // frames' own rate when it is constant (an Info header, or frames walked
    // that all share it), else the audio bytes a Xing or VBRI header (or the
    // walk) counts over the length; 0 when the frames do not tell.
    int bitrate = 0;
};

// One parsed frame header.
struct FrameHeader {
    int version = 0;  // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int sampleRate = 0;
    int channels = 0;
    int samples = 0;      // samples per channel in the frame
    uint32_t length = 0;  // bytes, header included
    int sideInfo = 0;     // bytes of side information after the header
    int kbps = 0;         // the frame's bit rate
};

// The Layer III frame header in the four bytes; nothing for anything else
// (another layer, free or bad bitrate, reserved fields).
std::optional<FrameHeader> parseHeader(const uint8_t* bytes);

// Reads the audio that starts at or shortly after `audioStart` (behind any
// ID3v2 tag). Nothing when no two consecutive frames are found there.
std::optional<Info> read(const ReadOnlyFile& file, uint64_t audioStart);

}  // namespace MpegAudioInfo
}  // namespace quavel
