#pragma once
// The decoder for DSF and DSDIFF files: DoP frames at the DSD rate / 16, or
// PCM at 88.2 or 176.4 kHz through the real-time module's FIR converters.

#include <memory>
#include <vector>

#include "Engine/DSDFile.h"
#include "Engine/TrackDecoder.h"
#include "Platform/ReadOnlyFile.h"
#include "Records/EngineTypes.h"

struct quavel_dsd;

namespace quavel {

class DSDDecoder final : public TrackDecoder {
public:
    // Throws DecodeError (a rate the converter cannot take, a converter that
    // cannot be made) or std::system_error (the file cannot be opened).
    DSDDecoder(DSDFile file, DSDOutputMode mode, double gainDB);
    ~DSDDecoder() override;

    const SourceFormat& source() const override { return source_; }
    double outputRate() const override { return outputRate_; }
    int channels() const override { return file_.channels; }
    int64_t totalFrames() const override { return totalFrames_; }
    int64_t position() const override { return position_; }
    bool isDoP() const override { return mode_ == DSDOutputMode::dop; }
    std::string decodeDescription() const override;
    int64_t read(float* out, int64_t frames) override;
    void seek(int64_t frame) override;
    uint8_t dopMarker() const override { return marker_; }
    void continueDoPMarker(uint8_t marker) override { marker_ = marker == 0xFA ? 0xFA : 0x05; }

    const DSDFile& file() const { return file_; }
    DSDOutputMode mode() const { return mode_; }
    int taps() const { return taps_; }

private:
    bool nextBytes();   // next per-channel bytes into channelBytes_; false at the end
    bool refill();      // one more decoded piece into pending_; false at the end
    void appendPending(const float* samples, size_t count);

    DSDFile file_;
    DSDOutputMode mode_;
    SourceFormat source_;
    double outputRate_ = 0;
    int64_t totalFrames_ = 0;
    int64_t position_ = 0;
    ReadOnlyFile fh_;
    std::vector<quavel_dsd*> converters_;
    int decim_ = 16;
    int64_t bytePos_ = 0;
    std::vector<float> pending_;
    size_t pendingStart_ = 0;
    int64_t skipFrames_ = 0;
    uint8_t marker_ = 0x05;
    static constexpr int64_t kChunkBytes = 4096;  // DSDIFF bytes per channel per refill
    int taps_ = 0;
    // Scratch reused by every refill.
    std::vector<uint8_t> raw_;
    std::vector<std::vector<uint8_t>> channelBytes_;
    std::vector<float> decoded_;
};

}  // namespace quavel
