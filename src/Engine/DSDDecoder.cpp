/*
 * Samples are pulled: read() calls refill() until pending_ holds enough frames, refill() gets
 * bytes from nextBytes() and packs them as DoP or filters them to PCM, and appendPending() queues
 * the result. bytePos_ counts bytes per channel, while position_ and skipFrames_ count output
 * frames. seek() ties the two units together and leaves the actual reading to the next read().
 */
#include "Engine/DSDDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/DecodeError.h"
#include "RealTime/dop.h"
#include "RealTime/dsd.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel {

namespace {
// 0x69 is 01101001, half ones and half zeros, so it averages to zero level; 0x96 is the same bits
// in reverse order.
constexpr uint8_t kDsdSilence = 0x69;
constexpr uint8_t kDsdSilenceReversed = 0x96;
}

DSDDecoder::DSDDecoder(DSDFile file, DSDOutputMode mode, double gainDB)
    : file_(std::move(file)), mode_(mode), fh_(ReadOnlyFile::openOrThrow(file_.url)) {
    if (file_.channels < 1 || file_.channels > kMaxDecodeChannels) throw tooManyChannels(file_.channels);
    source_ = SourceFormat{file_.container == DSDFile::Container::dsf ? "DSF" : "DFF", double(file_.dsdRate), 1,
                           file_.channels, true, true};
    // A DoP frame carries 16 DSD bits per channel, so 2822400 Hz becomes 176400 frames a second.
    outputRate_ = mode == DSDOutputMode::pcm88 ? 88200.0 : mode == DSDOutputMode::pcm176 ? 176400.0
                                                                                     : double(file_.dsdRate / 16);
    decim_ = file_.dsdRate / int(outputRate_);
    if (mode == DSDOutputMode::dop) {
        totalFrames_ = file_.bytesPerChannel / 2;
    } else {
        // Each PCM frame must use up whole bytes. 2822400 / 88200 = 32 passes, giving 4 bytes a
        // frame; 3072000 / 88200 truncates to 34 and is refused.
        if (decim_ < 8 || decim_ % 8 != 0) {
            throw DecodeError::unsupported(Loc::translate("Frecuencia DSD %@ no soportada", {std::to_string(file_.dsdRate)}));
        }
        totalFrames_ = file_.bytesPerChannel / (decim_ / 8);
        // Applied to PCM only, as scaling DoP would alter the DSD bits it carries. -6 dB gives a
        // factor of about 0.5.
        const float gain = float(std::pow(10.0, gainDB / 20.0));
        for (int c = 0; c < file_.channels; ++c) {
            quavel_dsd* conv = quavel_dsd_create(file_.dsdRate, int(outputRate_), file_.lsbFirst ? 1 : 0, gain);
            if (!conv) {
                // A constructor that throws never reaches its destructor, so the converters made
                // so far are freed here.
                for (quavel_dsd* made : converters_) quavel_dsd_destroy(made);
                converters_.clear();
                throw DecodeError::io(Loc::translate("No se pudo crear el conversor DSD"));
            }
            converters_.push_back(conv);
        }
        taps_ = quavel_dsd_taps(converters_.front());
    }
    channelBytes_.resize(size_t(file_.channels));
}

DSDDecoder::~DSDDecoder() {
    for (quavel_dsd* conv : converters_) quavel_dsd_destroy(conv);
}

std::string DSDDecoder::decodeDescription() const {
    const std::string name = FormatText::dsdName(file_.dsdRate);
    if (isDoP()) return Loc::translate("%@ → DoP %@ · 24 bits · sin tocar", {name, FormatText::kHz(outputRate_)});
    return Loc::translate("%@ → PCM %@ · FIR Kaiser %@ coef. · 32f",
                          {name, FormatText::kHz(outputRate_), std::to_string(taps_)});
}

bool DSDDecoder::nextBytes() {
    const int64_t total = file_.bytesPerChannel;
    if (bytePos_ >= total) return false;
    const size_t ch = size_t(file_.channels);
    if (file_.container == DSDFile::Container::dff) {
        // Byte-interleaved: one byte of each channel in turn.
        const int64_t n = std::min(total - bytePos_, kChunkBytes);
        fh_.readAt(file_.dataOffset + uint64_t(bytePos_) * ch, size_t(n) * ch, raw_);
        // A short read is cut to whole groups of one byte per channel: 4097 bytes in stereo give m
        // = 2048. bytePos_ then advances by what arrived, not by what was asked for.
        if (raw_.size() < ch) return false;
        const size_t m = raw_.size() / ch;
        for (size_t c = 0; c < ch; ++c) {
            auto& bytes = channelBytes_[c];
            bytes.resize(m);
            for (size_t i = 0; i < m; ++i) bytes[i] = raw_[c + i * ch];
        }
        bytePos_ += int64_t(m);
    } else {
        // Block groups: blockSize bytes of channel 0, then of channel 1, ...
        const int64_t block = file_.blockSize;
        const uint64_t group = uint64_t(block) * ch;
        // A group is read whole even when only part of it is wanted, because each channel's bytes
        // lie a full block apart.
        fh_.readAt(file_.dataOffset + uint64_t(bytePos_ / block) * group, size_t(group), raw_);
        if (raw_.size() < group) return false;
        const int64_t o = bytePos_ % block;
        const int64_t n = std::min(total - bytePos_, block - o);  // the last block's padding is never delivered
        for (size_t c = 0; c < ch; ++c) {
            const uint8_t* from = raw_.data() + c * size_t(block) + size_t(o);
            channelBytes_[c].assign(from, from + n);
        }
        bytePos_ += n;
    }
    return true;
}

bool DSDDecoder::refill() {
    if (!nextBytes()) return false;
    const size_t ch = size_t(file_.channels);
    if (isDoP()) {
        // An odd last byte is paired with silence, 0x69 as it reaches the DAC
        // (the packer reverses DSF's bytes, so DSF gets it reversed).
        if (channelBytes_[0].size() % 2 != 0)
            for (auto& bytes : channelBytes_) bytes.push_back(file_.lsbFirst ? kDsdSilenceReversed : kDsdSilence);
        const size_t frames = channelBytes_[0].size() / 2;
        decoded_.resize(frames * ch);
        std::vector<const uint8_t*> pointers(ch);
        for (size_t c = 0; c < ch; ++c) pointers[c] = channelBytes_[c].data();
        quavel_dop_pack(pointers.data(), int(ch), int(channelBytes_[0].size()), file_.lsbFirst ? 1 : 0, &marker_,
                        decoded_.data());
        appendPending(decoded_.data(), decoded_.size());
        return true;
    }
    const size_t b = channelBytes_[0].size();
    // The quotient rounds down, so one spare frame is added: 4096 bytes at decim_ 32 make room for
    // 1025 frames.
    const size_t room = b * 8 / size_t(decim_) + 1;
    decoded_.assign(room * ch, 0.0f);
    // Channel c writes from offset c with a stride of ch, which interleaves the output. The last
    // channel's count serves for all, since they are fed equal byte counts.
    int made = 0;
    for (size_t c = 0; c < ch; ++c)
        made = quavel_dsd_process(converters_[c], channelBytes_[c].data(), int(b), decoded_.data() + c, int(ch));
    appendPending(decoded_.data(), size_t(made) * ch);
    return true;
}

void DSDDecoder::appendPending(const float* samples, size_t count) {
    // Samples already read are erased only here, so read() just moves an index and the queue does
    // not grow without end.
    if (pendingStart_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + long(pendingStart_));
        pendingStart_ = 0;
    }
    pending_.insert(pending_.end(), samples, samples + count);
    // Drops the frames ahead of a seek target. When they outnumber what is queued, the rest stays
    // in skipFrames_ for the next piece.
    if (skipFrames_ > 0) {
        const size_t ch = size_t(file_.channels);
        const int64_t k = std::min<int64_t>(int64_t(pending_.size() / ch), skipFrames_);
        pendingStart_ = size_t(k) * ch;
        skipFrames_ -= k;
    }
}

int64_t DSDDecoder::read(float* out, int64_t frames) {
    const size_t ch = size_t(file_.channels);
    int64_t available = int64_t((pending_.size() - pendingStart_) / ch);
    while (available < frames) {
        // One refill may add nothing readable while frames are being skipped, hence the loop.
        // Fewer frames than asked for are returned only once the data has run out.
        if (!refill()) break;
        available = int64_t((pending_.size() - pendingStart_) / ch);
    }
    const int64_t n = std::max<int64_t>(0, std::min(available, frames));
    std::memcpy(out, pending_.data() + pendingStart_, sizeof(float) * size_t(n) * ch);
    pendingStart_ += size_t(n) * ch;
    position_ += n;
    return n;
}

void DSDDecoder::seek(int64_t frame) {
    pending_.clear();
    pendingStart_ = 0;
    for (quavel_dsd* conv : converters_) quavel_dsd_reset(conv);
    // Restarts the DoP marker sequence, so a caller that wants to carry on an earlier one must
    // call continueDoPMarker() after seek(), not before.
    marker_ = 0x05;
    const int64_t e = isDoP() ? 2 : decim_ / 8;  // bytes per output frame and channel
    const int64_t t = std::clamp<int64_t>(frame, 0, totalFrames_);
    const int64_t p = t * e;
    // DSF restarts at a block boundary and skips forward from there. With 4096-byte blocks and 4
    // bytes a frame, frame 3000 is byte 12000: bytePos_ becomes 8192, which is frame 2048, and 952
    // frames are skipped. DSDIFF starts at the exact byte and skips none.
    bytePos_ = file_.container == DSDFile::Container::dff ? p : p / file_.blockSize * file_.blockSize;
    skipFrames_ = t - bytePos_ / e;
    position_ = t;
}

}  // namespace quavel
