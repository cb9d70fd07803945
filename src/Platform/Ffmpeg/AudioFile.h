#pragma once
// An audio file read through FFmpeg as 32-bit float frames at the file's own
// rate and channel count (sample formats are converted, the rate never).
// Length and seeking are exact to the frame: the length comes from the
// container where it is exact and otherwise from a scan of the packets, and a
// seek decodes from before the target and drops the frames up to it. Encoder
// delay and padding (MP3, AAC) are removed as FFmpeg reports them.
// Used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Ffmpeg/Handles.h"

namespace quavel::ffmpeg {

// The file's own stream, in the terms an audio-file service describes it.
struct StreamDescription {
    // Four-character format identifier: 'flac', 'alac', 'lpcm' (integer or
    // float PCM), 'aac ', '.mp3', 'opus', 'vorb'; 0 for any other codec.
    uint32_t formatID = 0;
    std::string codecName;            // FFmpeg's decoder name, e.g. "pcm_s24le"
    std::optional<bool> lossless;     // FFmpeg's codec properties, when they say one way only
    double sampleRate = 0;
    int channels = 0;
    int bitsPerChannel = 0;           // 'lpcm': bits per sample; else 0
    int sourceBitDepth = 0;           // 'flac', 'alac': bits of the source samples; 0 unknown
};

constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// The four-character identifier of a codec, as in StreamDescription.
uint32_t formatIdOf(AVCodecID id);
// FFmpeg's codec properties: true lossless, false lossy, none when it does
// not say or says both (WavPack's hybrid mode).
std::optional<bool> codecLossless(AVCodecID id);

class AudioFile {
public:
    // Throws FfmpegError when the file cannot be opened, holds no audio stream
    // or its decoder cannot start.
    explicit AudioFile(const std::string& path);
    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    ~AudioFile();

    const StreamDescription& description() const { return desc_; }
    double sampleRate() const { return desc_.sampleRate; }
    int channels() const { return desc_.channels; }
    int64_t length() const;  // may read the whole file once (MP3, raw AAC); throws FfmpegError
    int64_t position() const { return position_; }

    // Writes up to maxFrames interleaved frames; fewer only at the end, 0 when
    // nothing is left. Throws FfmpegError on a read or decode failure.
    int64_t read(float* out, int64_t maxFrames);
    // The decoder's own samples are integers (16 or 32 bits, full scale).
    bool integerSamples() const;
    // The same frames as 32-bit integers, full scale 2^31 (16-bit samples in the
    // top half), copied as the decoder gives them when integerSamples().
    int64_t read(int32_t* out, int64_t maxFrames);

    // The next read starts at frame (clamped into 0 ... length). Throws FfmpegError.
    void seek(int64_t frame);

private:
    void openDecoder();
    bool decodeNext();          // one more decoded frame into pending_; false at the end
    bool receiveFrame();        // a decoded frame into frame_, feeding packets as needed
    void convertFrame();        // frame_ -> pending_ (or pendingInt_ when wantInt_) as interleaved samples
    void convertFrameInt();
    template <typename Sample>
    int64_t readFrames(Sample* out, int64_t maxFrames);
    int64_t scanLength(const std::string& path) const;
    void seekStream(int64_t sample);

    FormatHandle fmt_;
    CodecHandle codec_;
    PacketHandle packet_;
    FrameHandle frame_;
    SwrHandle swr_;
    int swrFormat_ = -1;
    int stream_ = -1;
    AVRational timeBase_{1, 1};
    StreamDescription desc_;
    std::string path_;                      // kept while the length is still to be counted
    mutable std::optional<int64_t> length_;
    int64_t position_ = 0;        // next frame read() delivers
    int64_t origin_ = 0;          // timestamp, in samples, of the first frame of the file
    int64_t preroll_ = 0;         // samples decoded before a seek target (lossy codecs)
    int64_t nextIndex_ = 0;       // file frame of the next decoded sample
    int64_t dropUntil_ = 0;       // decoded frames before this one are discarded
    bool syncOnPts_ = false;      // the next decoded frame places itself by its timestamp
    bool inputEnded_ = false;     // the demuxer has no more packets
    bool decoderDrained_ = false;
    std::vector<float> pending_;  // interleaved, frames [pendingStart_, pendingEnd_)
    std::vector<int32_t> pendingInt_;  // the same, when pendingIsInt_
    bool pendingIsInt_ = false;
    bool wantInt_ = false;             // the reader takes integers: frames are decoded into pendingInt_
    size_t pendingStart_ = 0;
    size_t pendingEnd_ = 0;
};

}  // namespace quavel::ffmpeg
