#include "Platform/Ffmpeg/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#include "Platform/Ffmpeg/Dictionary.h"
#include "Platform/Ffmpeg/FfmpegError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
}

namespace quavel::ffmpeg {

FormatHandle openInput(const std::string& path) {
    quietLogs();
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "avformat_open_input");
    FormatHandle handle(raw);
    check(avformat_find_stream_info(raw, nullptr), "avformat_find_stream_info");
    return handle;
}

namespace {
bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }
}  // namespace

uint32_t formatIdOf(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_FLAC: return fourCC("flac");
    case AV_CODEC_ID_ALAC: return fourCC("alac");
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return fourCC("aac ");
    case AV_CODEC_ID_MP3: return fourCC(".mp3");
    case AV_CODEC_ID_OPUS: return fourCC("opus");
    case AV_CODEC_ID_VORBIS: return fourCC("vorb");
    default: return isPcm(id) ? fourCC("lpcm") : 0;
    }
}

std::optional<bool> codecLossless(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    if (!d) return std::nullopt;
    // Codecs with both properties (WavPack's hybrid mode) leave it open.
    const bool lossy = d->props & AV_CODEC_PROP_LOSSY, lossless = d->props & AV_CODEC_PROP_LOSSLESS;
    if (lossy == lossless) return std::nullopt;
    return lossless;
}

namespace {

// Containers whose stated length of these streams is exact to the sample.
bool lengthIsExact(const AVFormatContext* fmt, AVCodecID id) {
    const std::string name = fmt->iformat->name;
    if (name.find("mov") != std::string::npos || name == "flac") return true;
    return isPcm(id) && (name == "wav" || name == "w64" || name == "aiff" || name == "caf");
}

}  // namespace

AudioFile::AudioFile(const std::string& path) {
    fmt_ = openInput(path);
    stream_ = check(av_find_best_stream(fmt_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0),
                    "av_find_best_stream");
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (int(i) != stream_) fmt_->streams[i]->discard = AVDISCARD_ALL;  // cover art and such
    AVStream* st = fmt_->streams[stream_];
    timeBase_ = st->time_base;
    const AVCodecID id = st->codecpar->codec_id;
    openDecoder();
    const AVCodec* decoder = codec_->codec;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) throw FfmpegError("av_frame_alloc", AVERROR(ENOMEM));

    desc_.formatID = formatIdOf(id);
    desc_.codecName = decoder->name;
    desc_.lossless = codecLossless(id);
    desc_.sampleRate = codec_->sample_rate;
    desc_.channels = codec_->ch_layout.nb_channels;
    if (desc_.sampleRate <= 0 || desc_.channels <= 0) throw FfmpegError("avcodec_open2", AVERROR_INVALIDDATA);
    if (desc_.formatID == fourCC("lpcm")) {
        desc_.bitsPerChannel = av_get_bits_per_sample(id);
        if (desc_.bitsPerChannel <= 0) desc_.bitsPerChannel = st->codecpar->bits_per_coded_sample;
    } else if (id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC) {
        desc_.sourceBitDepth = st->codecpar->bits_per_raw_sample ? st->codecpar->bits_per_raw_sample
                                                                 : codec_->bits_per_raw_sample;
    }
    // Lossy decoders carry state across frames (overlap, bit reservoir): a seek
    // starts this many samples early so the target decodes as it would from the start.
    if (desc_.lossless != true) preroll_ = 16 * std::max<int64_t>(codec_->frame_size, 1152);

    // The first decoded frame fixes the timestamp of frame 0.
    syncOnPts_ = false;
    if (receiveFrame()) {
        const int64_t pts = frame_->pts;
        origin_ = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, timeBase_, AVRational{1, int(desc_.sampleRate)});
        nextIndex_ = frame_->nb_samples;
        convertFrame();
        pendingStart_ = 0;
        pendingEnd_ = size_t(frame_->nb_samples) * desc_.channels;
    }
    int64_t length = -1;
    if (lengthIsExact(fmt_.get(), id) && st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        length = av_rescale_q(start + st->duration, timeBase_, AVRational{1, int(desc_.sampleRate)}) - origin_;
    }
    // Otherwise the packets are counted when the length is first needed, so
    // opening a file only to describe it never reads it whole.
    if (length >= 0) length_ = length;
    else path_ = path;
}

int64_t AudioFile::length() const {
    if (!length_) length_ = std::max<int64_t>(0, scanLength(path_));
    return *length_;
}

void AudioFile::openDecoder() {
    const AVStream* st = fmt_->streams[stream_];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) throw FfmpegError("avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
    CodecHandle codec(avcodec_alloc_context3(decoder));
    if (!codec) throw FfmpegError("avcodec_alloc_context3", AVERROR(ENOMEM));
    check(avcodec_parameters_to_context(codec.get(), st->codecpar), "avcodec_parameters_to_context");
    codec->pkt_timebase = st->time_base;  // lets the decoder move timestamps past skipped samples
    // Every FLAC frame carries a checksum, which FFmpeg leaves unchecked unless
    // asked: a damaged frame would decode to wrong samples without a word. It
    // is a decode failure instead, as it is where libFLAC decodes.
    if (st->codecpar->codec_id == AV_CODEC_ID_FLAC) codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    check(avcodec_open2(codec.get(), decoder, nullptr), "avcodec_open2");
    codec_ = std::move(codec);
}

AudioFile::AudioFile(AudioFile&&) noexcept = default;
AudioFile& AudioFile::operator=(AudioFile&&) noexcept = default;
AudioFile::~AudioFile() = default;

int64_t AudioFile::scanLength(const std::string& path) const {
    // Sum of the packet durations less the samples FFmpeg is told to skip.
    FormatHandle scan = openInput(path);
    AVStream* st = scan->streams[stream_];
    for (unsigned i = 0; i < scan->nb_streams; ++i)
        if (int(i) != stream_) scan->streams[i]->discard = AVDISCARD_ALL;
    PacketHandle pkt(av_packet_alloc());
    if (!pkt) throw FfmpegError("av_packet_alloc", AVERROR(ENOMEM));
    int64_t duration = 0, skipped = 0;
    for (;;) {
        const int rc = av_read_frame(scan.get(), pkt.get());
        if (rc == AVERROR_EOF) break;
        check(rc, "av_read_frame");
        if (pkt->stream_index == stream_) {
            if (pkt->duration <= 0) {
                av_packet_unref(pkt.get());
                // No packet durations: the container's estimate is all there is.
                return st->duration > 0 ? av_rescale_q(st->duration, st->time_base, AVRational{1, int(desc_.sampleRate)}) : 0;
            }
            duration += pkt->duration;
            size_t size = 0;
            if (const uint8_t* skip = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &size); skip && size >= 8)
                skipped += int64_t(AV_RL32(skip)) + int64_t(AV_RL32(skip + 4));
        }
        av_packet_unref(pkt.get());
    }
    return av_rescale_q(duration, st->time_base, AVRational{1, int(desc_.sampleRate)}) - skipped;
}

bool AudioFile::receiveFrame() {
    for (;;) {
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) return true;
        if (rc == AVERROR_EOF) {
            decoderDrained_ = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) throw FfmpegError("avcodec_receive_frame", rc);
        if (inputEnded_) return false;
        rc = av_read_frame(fmt_.get(), packet_.get());
        if (rc == AVERROR_EOF) {
            inputEnded_ = true;
            check(avcodec_send_packet(codec_.get(), nullptr), "avcodec_send_packet");
            continue;
        }
        check(rc, "av_read_frame");
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        rc = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // Damage in the frames decoded only to prime the decoder after a seek does not matter.
        const bool priming = syncOnPts_ || nextIndex_ < dropUntil_;
        if (rc < 0 && !(priming && rc == AVERROR_INVALIDDATA)) throw FfmpegError("avcodec_send_packet", rc);
    }
}

namespace {
bool isIntegerFormat(int format) {
    return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_S32 ||
           format == AV_SAMPLE_FMT_S32P;
}
}  // namespace

bool AudioFile::integerSamples() const { return isIntegerFormat(codec_->sample_fmt); }

void AudioFile::convertFrameInt() {
    const int channels = desc_.channels;
    const size_t n = size_t(frame_->nb_samples);
    const size_t need = n * size_t(channels);
    if (pendingInt_.size() < need) pendingInt_.resize(need);
    int32_t* out = pendingInt_.data();
    const auto planes = frame_->extended_data;
    switch (frame_->format) {
    case AV_SAMPLE_FMT_S32: std::memcpy(out, planes[0], need * sizeof(int32_t)); break;
    case AV_SAMPLE_FMT_S16: {
        const auto* in = reinterpret_cast<const int16_t*>(planes[0]);
        for (size_t i = 0; i < need; ++i) out[i] = int32_t(in[i]) * 65536;
        break;
    }
    case AV_SAMPLE_FMT_S32P:
        for (int c = 0; c < channels; ++c) {
            const auto* in = reinterpret_cast<const int32_t*>(planes[c]);
            for (size_t f = 0; f < n; ++f) out[f * size_t(channels) + size_t(c)] = in[f];
        }
        break;
    case AV_SAMPLE_FMT_S16P:
        for (int c = 0; c < channels; ++c) {
            const auto* in = reinterpret_cast<const int16_t*>(planes[c]);
            for (size_t f = 0; f < n; ++f) out[f * size_t(channels) + size_t(c)] = int32_t(in[f]) * 65536;
        }
        break;
    }
}

void AudioFile::convertFrame() {
    const int channels = desc_.channels;
    if (frame_->ch_layout.nb_channels != channels) throw FfmpegError("avcodec_receive_frame", AVERROR_INVALIDDATA);
    pendingIsInt_ = wantInt_ && isIntegerFormat(frame_->format);
    if (pendingIsInt_) return convertFrameInt();
    if (!swr_ || frame_->format != swrFormat_) {
        AVChannelLayout layout{};
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&layout, channels);
        else check(av_channel_layout_copy(&layout, &frame_->ch_layout), "av_channel_layout_copy");
        SwrContext* s = nullptr;
        const int rate = int(desc_.sampleRate);
        const int rc = swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                           AVSampleFormat(frame_->format), rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        check(rc, "swr_alloc_set_opts2");
        swr_.reset(s);
        check(swr_init(s), "swr_init");
        swrFormat_ = frame_->format;
    }
    const size_t need = size_t(frame_->nb_samples) * channels;
    if (pending_.size() < need) pending_.resize(need);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data());
    check(swr_convert(swr_.get(), &out, frame_->nb_samples,
                      const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples),
          "swr_convert");
}

bool AudioFile::decodeNext() {
    bool rewound = false;
    while (true) {
        if (nextIndex_ >= length() && !syncOnPts_) return false;  // only encoder padding is left
        if (!receiveFrame()) return false;
        const int64_t n = frame_->nb_samples;
        if (n <= 0) continue;
        int64_t index = nextIndex_;
        if (syncOnPts_) {
            const int64_t pts = frame_->pts;
            if (pts == AV_NOPTS_VALUE) throw FfmpegError("avformat_seek_file", AVERROR(EINVAL));
            index = av_rescale_q(pts, timeBase_, AVRational{1, int(desc_.sampleRate)}) - origin_;
            if (index > dropUntil_) {
                // The demuxer landed after the target: start over from the top.
                if (rewound) throw FfmpegError("avformat_seek_file", AVERROR(ERANGE));
                rewound = true;
                seekStream(std::numeric_limits<int64_t>::min());
                continue;
            }
            syncOnPts_ = false;
        }
        nextIndex_ = index + n;
        const int64_t begin = std::max(index, dropUntil_);
        const int64_t end = std::min(index + n, length());
        if (begin >= end) {
            if (index >= length()) return false;
            continue;
        }
        convertFrame();
        pendingStart_ = size_t(begin - index) * desc_.channels;
        pendingEnd_ = size_t(end - index) * desc_.channels;
        return true;
    }
}

namespace {
// A pending sample in the reader's kind: integer samples are exact in float
// (2^-31 each) up to 24 significant bits; floats from an integer source are exact in 32 bits.
inline void copySamples(float* out, const float* in, size_t n) { std::memcpy(out, in, n * sizeof(float)); }
inline void copySamples(int32_t* out, const int32_t* in, size_t n) { std::memcpy(out, in, n * sizeof(int32_t)); }
inline void copySamples(float* out, const int32_t* in, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = float(in[i]) * (1.0f / 2147483648.0f);
}
inline void copySamples(int32_t* out, const float* in, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const double x = double(in[i]) * 2147483648.0;
        out[i] = !(x > -2147483648.0) ? (std::isnan(x) ? 0 : INT32_MIN) : x > 2147483647.0 ? INT32_MAX : int32_t(std::lrint(x));
    }
}
}  // namespace

template <typename Sample>
int64_t AudioFile::readFrames(Sample* out, int64_t maxFrames) {
    wantInt_ = std::is_same_v<Sample, int32_t>;
    maxFrames = std::min(maxFrames, length() - position_);  // the first frame is decoded before the length is known
    int64_t produced = 0;
    const int channels = desc_.channels;
    while (produced < maxFrames) {
        if (pendingStart_ == pendingEnd_) {
            if (!decodeNext()) break;
            continue;
        }
        const int64_t available = int64_t(pendingEnd_ - pendingStart_) / channels;
        const int64_t n = std::min(available, maxFrames - produced);
        const size_t count = size_t(n * channels);
        if (pendingIsInt_) copySamples(out + produced * channels, pendingInt_.data() + pendingStart_, count);
        else copySamples(out + produced * channels, pending_.data() + pendingStart_, count);
        pendingStart_ += count;
        produced += n;
    }
    position_ += produced;
    return produced;
}

int64_t AudioFile::read(float* out, int64_t maxFrames) { return readFrames(out, maxFrames); }
int64_t AudioFile::read(int32_t* out, int64_t maxFrames) { return readFrames(out, maxFrames); }

void AudioFile::seekStream(int64_t sample) {
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int rc = -1;
    if (sample > origin_) {
        const int64_t ts = av_rescale_q(sample, AVRational{1, int(desc_.sampleRate)}, timeBase_);
        rc = avformat_seek_file(fmt_.get(), stream_, lowest, ts, ts, 0);
    } else {
        // The very start: below every timestamp, so that containers with priming
        // packets before time 0 (AAC in MP4) start at their first packet; demuxers
        // that refuse that are asked for the stream's start time.
        rc = avformat_seek_file(fmt_.get(), stream_, lowest, lowest, lowest, 0);
        if (rc < 0) {
            const AVStream* st = fmt_->streams[stream_];
            const int64_t ts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            rc = avformat_seek_file(fmt_.get(), stream_, lowest, ts, ts, 0);
        }
    }
    check(rc, "avformat_seek_file");
    // A new decoder rather than a flushed one: some (AAC) keep state across a
    // flush, and a fresh one makes a seek to the start decode as the first pass did.
    openDecoder();
    inputEnded_ = false;
    decoderDrained_ = false;
    syncOnPts_ = true;
}

void AudioFile::seek(int64_t frame) {
    const int64_t target = std::clamp<int64_t>(frame, 0, length());
    pendingStart_ = pendingEnd_ = 0;
    position_ = target;
    dropUntil_ = target;
    if (target >= length()) {
        nextIndex_ = target;  // reads return 0 until the next seek
        syncOnPts_ = false;
        return;
    }
    seekStream(origin_ + target - preroll_);
}

}  // namespace quavel::ffmpeg
