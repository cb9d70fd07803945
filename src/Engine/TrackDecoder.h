#pragma once
// A decoder turns one file into interleaved 32-bit float frames. It is used by
// one thread at a time (the decode thread, or the waveform store's task).
// read and seek throw DecodeError, ffmpeg::FfmpegError, flac::FlacError or
// std::system_error.

#include <cstdint>
#include <string>

#include "Records/SourceFormat.h"

namespace quavel {

class TrackDecoder {
public:
    virtual ~TrackDecoder() = default;

    virtual const SourceFormat& source() const = 0;
    virtual double outputRate() const = 0;      // rate of the frames read() delivers
    virtual int channels() const = 0;           // channels of the frames read() delivers
    virtual int64_t totalFrames() const = 0;    // length in output frames
    virtual int64_t position() const = 0;       // next output frame read() delivers
    // The frames carry DoP-packed DSD and must reach the device unaltered.
    virtual bool isDoP() const = 0;
    virtual std::string decodeDescription() const = 0;

    // Writes up to `frames` interleaved frames at `out`; fewer only at the end,
    // 0 when nothing is left.
    virtual int64_t read(float* out, int64_t frames) = 0;
    // The frames exist as integer samples that readInt delivers unconverted:
    // lossless PCM at the file's own rate.
    virtual bool deliversIntegers() const { return false; }
    // As read, in 32-bit integers of full scale 2^31 (the source's bits at the
    // top, the rest zero); reads and readInts may alternate. Only when
    // deliversIntegers(); otherwise nothing is read.
    virtual int64_t readInt(int32_t* /*out*/, int64_t /*frames*/) { return 0; }
    // The next read starts at `frame`, clamped into 0 ... totalFrames.
    virtual void seek(int64_t frame) = 0;

    // DoP only: the marker (0x05 or 0xFA) of the next frame. A decoder that
    // follows another without a break in the output starts from the other's
    // marker, so the alternation the DAC watches is not broken at the join.
    virtual uint8_t dopMarker() const { return 0x05; }
    virtual void continueDoPMarker(uint8_t /*marker*/) {}
};

}  // namespace quavel
