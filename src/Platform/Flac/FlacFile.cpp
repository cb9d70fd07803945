/*
 * Decodes a FLAC file through libFLAC's stream decoder and offers it as sequential reads with
 * seeking. The constructor reads the metadata into info_ and length_, and scans the end of the
 * file when the header gives no length. read() drains pending_, the interleaved samples of one
 * decoded frame, and calls decodeNext() when it is empty. The callbacks do not throw through
 * libFLAC's C code: they note failures in readErrno_, damage_ and shapeChanged_, which
 * throwIfFailed() raises once the library call is back. offset_ is the file position the callbacks
 * share.
 */
#include "Platform/Flac/FlacFile.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>
#include <unistd.h>

namespace quavel::flac {

namespace {

// What libFLAC's error statuses mean, in the words FFmpeg's texts use.
std::string damageText(int status) {
    switch (status) {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: return "Invalid data found where a frame should start";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "Damaged frame header";
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "Frame checksum mismatch (damaged data)";
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM: return "Unparseable stream";
        default: return "Damaged data";
    }
}

}  // namespace

// The base is built first, so the message is joined before description is moved into its field.
FlacError::FlacError(std::string call, int code, std::string description, int systemError)
    : CallError(call, code, call + ": " + description), description_(std::move(description)), systemError_(systemError) {}

struct FlacFile::Decoder {
    struct Delete {
        void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
    };
    std::unique_ptr<FLAC__StreamDecoder, Delete> handle;
    FLAC__StreamDecoder* get() const { return handle.get(); }
    int state() const { return int(FLAC__stream_decoder_get_state(handle.get())); }
    std::string stateText() const { return FLAC__stream_decoder_get_resolved_state_string(handle.get()); }
};

// libFLAC reads the file through these, by offset, and hands each decoded
// frame and its findings back; `client` is the FlacFile.
struct FlacFile::Callbacks {
    static FlacFile& of(void* client) { return *static_cast<FlacFile*>(client); }

    // pread() takes its place from offset_ and leaves the descriptor's own position alone. A short
    // read is passed on as it is; only 0 bytes mean the end.
    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
        FlacFile& f = of(client);
        for (;;) {
            const ssize_t n = ::pread(f.file_.fd(), buffer, *bytes, off_t(f.offset_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                f.readErrno_ = errno;
                *bytes = 0;
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
            }
            *bytes = size_t(n);
            f.offset_ += uint64_t(n);
            return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }
    }
    // Only notes the place. An offset past the end is not refused here; the next read then gets 0
    // bytes and reports the end.
    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
        of(client).offset_ = offset;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
        *offset = of(client).offset_;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* client) {
        *bytes = of(client).size_;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof(const FLAC__StreamDecoder*, void* client) { return of(client).offset_ >= of(client).size_; }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client) {
        FlacFile& f = of(client);
        const int channels = int(frame->header.channels);
        if (f.endScan_) {
            // A scan keeps positions, not samples. A frame that starts at sample 8192 and holds
            // 4096 puts the end at 12288, and each later good frame replaces it. Comparing
            // channels and depth with the stream's weeds out chance matches in compressed data,
            // since the scan may start in the middle of a frame.
            EndScan& scan = *f.endScan_;
            // libFLAC hands on a frame whose checksum failed as silence: it is no frame of the stream.
            if (!std::exchange(scan.frameDamaged, false) && channels == f.info_.channels &&
                int(frame->header.bits_per_sample) == f.info_.bitsPerSample &&
                frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
                scan.end = int64_t(frame->header.number.sample_number) + int64_t(frame->header.blocksize);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        if (channels != f.info_.channels || int(frame->header.bits_per_sample) != f.info_.bitsPerSample) {
            f.shapeChanged_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const size_t n = frame->header.blocksize;
        f.pending_.resize(n * size_t(channels));
        int32_t* out = f.pending_.data();
        const int shift = f.shift_;
        for (int c = 0; c < channels; ++c) {
            const FLAC__int32* in = buffer[c];
            // Sample i of channel c goes to i * channels + c. The shift brings each depth to full
            // 32-bit scale: 16384 in 16 bits becomes 16384 << 16 = 1073741824, half of full scale
            // in both. It is done unsigned because shifting a negative int left is undefined
            // before C++20.
            for (size_t i = 0; i < n; ++i) out[i * size_t(channels) + size_t(c)] = int32_t(uint32_t(in[i]) << shift);
        }
        f.pendingStart_ = 0;
        f.pendingEnd_ = n * size_t(channels);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        FlacFile& f = of(client);
        const auto& s = block->data.stream_info;
        f.info_ = StreamInfo{double(s.sample_rate), int(s.channels), int(s.bits_per_sample)};
        // FLAC writes 0 here when the length is unknown; the constructor then calls
        // lengthFromEnd().
        f.length_ = int64_t(s.total_samples);
    }
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
        FlacFile& f = of(client);
        if (f.endScan_) {
            // The flag marks the frame that write() is handed next. Other errors are expected in a
            // scan that starts at an arbitrary byte.
            if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH) f.endScan_->frameDamaged = true;
            return;
        }
        // A seek looks for frames from guessed offsets: what it passes over is no damage.
        if (f.seeking_ || f.damage_) return;
        // A damaged block of tags or pictures leaves the audio whole.
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA) return;
        // The first damage is kept until a seek() clears it.
        f.damage_ = int(status);
    }
};

FlacFile::FlacFile(const std::string& path)
    : file_(ReadOnlyFile::openOrThrow(path)), path_(path), size_(file_.size()), decoder_(std::make_unique<Decoder>()) {
    decoder_->handle.reset(FLAC__stream_decoder_new());
    if (!decoder_->handle) throw FlacError("FLAC__stream_decoder_new", 0, std::strerror(ENOMEM), ENOMEM);
    // The stream's MD5 covers all samples in order, which reading with seeks does not deliver.
    FLAC__stream_decoder_set_md5_checking(decoder_->get(), false);
    // libFLAC keeps this pointer for its callbacks, so the object must stay at its address as long
    // as the decoder lives.
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder_->get(), &Callbacks::read, &Callbacks::seek, &Callbacks::tell, &Callbacks::length, &Callbacks::eof,
        &Callbacks::write, &Callbacks::metadata, &Callbacks::error, this);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw FlacError("FLAC__stream_decoder_init_stream", int(init), FLAC__StreamDecoderInitStatusString[init]);
    const bool ok = FLAC__stream_decoder_process_until_end_of_metadata(decoder_->get());
    // Comes before the check of the stream information, so that a failed read is reported with its
    // errno and not as a file that is not FLAC.
    throwIfFailed("FLAC__stream_decoder_process_until_end_of_metadata");
    if (!ok || info_.sampleRate <= 0 || info_.channels <= 0 || info_.bitsPerSample < 4 || info_.bitsPerSample > 32) {
        FlacError e("FLAC__stream_decoder_process_until_end_of_metadata", decoder_->state(), "No FLAC stream information");
        e.notFlac_ = true;
        throw e;
    }
    // 16-bit samples move up by 16 and 24-bit ones by 8; the depth range checked above keeps the
    // shift between 0 and 28.
    shift_ = 32 - info_.bitsPerSample;
    if (length_ == 0) length_ = lengthFromEnd();
}

FlacFile::~FlacFile() = default;

void FlacFile::throwIfFailed(const char* call) {
    // A failed read comes first, as it can be the cause of the other findings. It is cleared and
    // the decoder flushed out of its aborted state, so a later call can try again.
    if (readErrno_) {
        const int err = std::exchange(readErrno_, 0);
        FLAC__stream_decoder_flush(decoder_->get());
        throw FlacError(call, err, std::strerror(err), err);
    }
    if (damage_) {
        const int status = *damage_;
        throw FlacError(call, status, damageText(status));
    }
    if (shapeChanged_) throw FlacError(call, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM,
                                       "A frame differs in channels or depth from the stream");
}

int64_t FlacFile::lengthFromEnd() {
    FLAC__uint64 audioStart = 0;
    // Right after the metadata, the decode position is where the first frame starts.
    if (!FLAC__stream_decoder_get_decode_position(decoder_->get(), &audioStart)) audioStart = 0;
    // The last frames decoded from a window at the end, widened until it holds a whole frame.
    EndScan scan;
    for (uint64_t window = kEndWindowBytes;; window *= 4) {
        // With audioStart 1000 and a window of 4000, a file of 10000 bytes is scanned from 6000,
        // and one of 4500 from 1000. The subtraction runs only when size_ is the larger, so it
        // cannot wrap.
        const uint64_t from = size_ > audioStart + window ? size_ - window : audioStart;
        endScan_ = &scan;
        // Drops the input already buffered, so decoding really restarts at offset_, and leaves the
        // end-of-stream state of the round before.
        FLAC__stream_decoder_flush(decoder_->get());
        offset_ = from;
        while ((decoder_->state() == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC ||
                decoder_->state() == FLAC__STREAM_DECODER_READ_FRAME) &&
               FLAC__stream_decoder_process_single(decoder_->get())) {}
        // scan is a local, so the pointer is cleared before anything here can throw.
        endScan_ = nullptr;
        if (readErrno_) throwIfFailed("FLAC__stream_decoder_process_single");
        // When the scan began at audioStart it covered all the audio, and a wider window would
        // find nothing more.
        if (scan.end || from == audioStart) break;
    }
    // Back to the first frame, for the reads.
    FLAC__stream_decoder_flush(decoder_->get());
    offset_ = audioStart;
    return scan.end;
}
bool FlacFile::decodeNext() {
    pendingStart_ = pendingEnd_ = 0;
    // A call can succeed without handing over a frame, as when the search for one runs into the
    // end; the state check then returns false.
    while (pendingEnd_ == 0) {
        if (decoder_->state() == FLAC__STREAM_DECODER_END_OF_STREAM) return false;
        const bool ok = FLAC__stream_decoder_process_single(decoder_->get());
        throwIfFailed("FLAC__stream_decoder_process_single");
        if (!ok) throw FlacError("FLAC__stream_decoder_process_single", decoder_->state(), decoder_->stateText());
    }
    return true;
}

namespace {
inline void copySamples(int32_t* out, const int32_t* in, size_t n) { std::memcpy(out, in, n * sizeof(int32_t)); }
inline void copySamples(float* out, const int32_t* in, size_t n) {
    // Divides by 2^31: -2147483648 becomes -1.0 and 1073741824 becomes 0.5.
    for (size_t i = 0; i < n; ++i) out[i] = float(in[i]) * (1.0f / 2147483648.0f);
}
}  // namespace

template <typename Sample>
int64_t FlacFile::readFrames(Sample* out, int64_t maxFrames) {
    // At the end of the stream this leaves 0, so the loop is skipped and 0 is returned.
    maxFrames = std::min(maxFrames, length_ - position_);
    const auto channels = size_t(info_.channels);
    int64_t produced = 0;
    while (produced < maxFrames) {
        if (pendingStart_ == pendingEnd_) {
            if (decodeNext()) continue;
            // The file holds fewer frames than its length: it was cut short.
            throw FlacError("FLAC__stream_decoder_process_single", FLAC__STREAM_DECODER_END_OF_STREAM,
                                "The file ends before its last frame");
        }
        // Counted in frames, not samples: with 8192 stereo samples pending, 4096 frames are at
        // hand. A request for 1000 copies 2000 samples and leaves 3096 frames for the next read.
        const int64_t n = std::min(int64_t((pendingEnd_ - pendingStart_) / channels), maxFrames - produced);
        const size_t count = size_t(n) * channels;
        copySamples(out + size_t(produced) * channels, pending_.data() + pendingStart_, count);
        pendingStart_ += count;
        produced += n;
    }
    position_ += produced;
    return produced;
}

int64_t FlacFile::read(int32_t* out, int64_t maxFrames) { return readFrames(out, maxFrames); }
int64_t FlacFile::read(float* out, int64_t maxFrames) { return readFrames(out, maxFrames); }

void FlacFile::seek(int64_t frame) {
    const int64_t target = std::clamp<int64_t>(frame, 0, length());
    // Must come before the libFLAC seek, which fills pending_ through write() with the samples
    // from the target on.
    pendingStart_ = pendingEnd_ = 0;
    damage_.reset();
    position_ = target;
    if (target >= length()) return;  // reads return 0 until the next seek
    // libFLAC decodes the frame holding the target and hands over its part from the target on.
    seeking_ = true;
    const bool ok = FLAC__stream_decoder_seek_absolute(decoder_->get(), FLAC__uint64(target));
    seeking_ = false;
    if (!ok) {
        // Taken before the flush, which resets the decoder's state and with it the reason for the
        // failure.
        const int state = decoder_->state();
        const std::string text = decoder_->stateText();
        // Discards what write() may have delivered before the seek failed, so no read hands out
        // samples from the wrong place.
        pendingStart_ = pendingEnd_ = 0;
        FLAC__stream_decoder_flush(decoder_->get());  // a failed seek leaves the decoder needing one
        throwIfFailed("FLAC__stream_decoder_seek_absolute");
        throw FlacError("FLAC__stream_decoder_seek_absolute", state, text);
    }
    throwIfFailed("FLAC__stream_decoder_seek_absolute");
}

}  // namespace quavel::flac
