/*
 * Decodes the best audio stream of a file to planar float samples, changing the sample format and
 * nothing else. readAudioFile opens the container, then the decoder, then the converter, and feeds
 * packets in file order; after each one its drain lambda pulls out the finished frames, converts
 * them and appends them to the result. Reading stops at the end of the file or at the frame limit.
 * Each FFmpeg object is held by a unique_ptr, so a throw from fail at a later step still releases
 * it.
 */
#include "Audio/Engine/DSP/IRAudioReader.h"

#include "Audio/Engine/DSP/IRError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace quavel {

namespace {

[[noreturn]] void fail(const char* call, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw IRError("FFmpeg", code, std::string(call) + ": " + text);
}

// FFmpeg's release functions take the address of a pointer and null it. Here that is the by-value
// copy, which is enough because unique_ptr forgets its own pointer.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

}  // namespace

AudioFileData readAudioFile(const std::string& path, double maxSeconds, size_t maxFrames, int maxChannels) {
    AVFormatContext* rawFormat = nullptr;
    if (int rc = avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr); rc < 0) fail("avformat_open_input", rc);
    // Ownership is taken only after success: avformat_open_input frees the context itself when it
    // fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0) fail("avformat_find_stream_info", rc);
    const AVCodec* codec = nullptr;
    // A negative result covers both a file without audio and an audio stream that has no decoder.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) fail("av_find_best_stream", stream);

    std::unique_ptr<AVCodecContext, CodecFreer> ctx(avcodec_alloc_context3(codec));
    if (!ctx) fail("avcodec_alloc_context3", AVERROR(ENOMEM));
    if (int rc = avcodec_parameters_to_context(ctx.get(), format->streams[stream]->codecpar); rc < 0)
        fail("avcodec_parameters_to_context", rc);
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) fail("avcodec_open2", rc);

    AudioFileData out;
    out.rate = ctx->sample_rate;
    out.fileChannels = ctx->ch_layout.nb_channels;
    if (out.rate <= 0 || out.fileChannels <= 0) fail("avcodec_open2", AVERROR_INVALIDDATA);
    const int kept = std::min(out.fileChannels, maxChannels);
    // At 44100 Hz and 2.5 seconds the limit is 110250 frames; a maxFrames of 65536 would lower it
    // to 65536.
    size_t limit = size_t(std::floor(out.rate * maxSeconds));
    if (maxFrames > 0) limit = std::min(limit, maxFrames);

    // Sample-format conversion only: the rate stays the file's own.
    SwrContext* rawSwr = nullptr;
    if (int rc = swr_alloc_set_opts2(&rawSwr, &ctx->ch_layout, AV_SAMPLE_FMT_FLTP, ctx->sample_rate, &ctx->ch_layout,
                                     ctx->sample_fmt, ctx->sample_rate, 0, nullptr);
        rc < 0)
        fail("swr_alloc_set_opts2", rc);
    std::unique_ptr<SwrContext, SwrFreer> swr(rawSwr);
    if (int rc = swr_init(swr.get()); rc < 0) fail("swr_init", rc);

    out.channels.assign(size_t(kept), {});
    // The converter writes every channel of the file, so each needs a plane here, even those
    // beyond `kept` that are never copied out.
    std::vector<std::vector<float>> scratch(size_t(out.fileChannels));
    std::vector<uint8_t*> planes(size_t(out.fileChannels));
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) fail("av_frame_alloc", AVERROR(ENOMEM));

    auto drain = [&]() -> bool {  // false once the limit is reached
        // One packet may yield several frames, so frames are taken until the decoder asks for
        // input (EAGAIN) or is flushed (EOF).
        for (;;) {
            const int rc = avcodec_receive_frame(ctx.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) fail("avcodec_receive_frame", rc);
            const int n = frame->nb_samples;
            for (size_t c = 0; c < scratch.size(); ++c) {
                scratch[c].resize(size_t(n));
                // The resize may have moved the buffer, so its address is taken again for each
                // frame.
                planes[c] = reinterpret_cast<uint8_t*>(scratch[c].data());
            }
            const int got = swr_convert(swr.get(), planes.data(), n, const_cast<const uint8_t**>(frame->extended_data), n);
            av_frame_unref(frame.get());
            if (got < 0) fail("swr_convert", got);
            // With a limit of 1000 and 900 frames held, a frame of 256 gives 100. The subtraction
            // cannot wrap, since decoding stops once the limit is reached.
            const size_t take = std::min(size_t(got), limit - out.frames);
            for (int c = 0; c < kept; ++c)
                out.channels[size_t(c)].insert(out.channels[size_t(c)].end(), scratch[size_t(c)].begin(),
                                               scratch[size_t(c)].begin() + long(take));
            out.frames += take;
            if (out.frames >= limit) return false;
        }
    };

    // A limit of zero decodes nothing; the result still carries the rate, the channel count and
    // empty channels.
    bool more = limit > 0;
    while (more) {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) fail("av_read_frame", rc);
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(ctx.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) fail("avcodec_send_packet", sent);
            more = drain();
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet makes the decoder release the frames it still holds back. Once the limit is
    // reached they are not wanted.
    if (more) {
        avcodec_send_packet(ctx.get(), nullptr);
        drain();
    }
    return out;
}

}  // namespace quavel
