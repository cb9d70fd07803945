#pragma once
// Owners of FFmpeg's C handles: each frees its handle with the matching call.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace quavel::ffmpeg {

struct FormatCloser { void operator()(AVFormatContext* c) const { avformat_close_input(&c); } };
struct CodecFreer { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct PacketFreer { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct FrameFreer { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct SwrFreer { void operator()(SwrContext* s) const { swr_free(&s); } };

using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using SwrHandle = std::unique_ptr<SwrContext, SwrFreer>;

// Opens a file and reads its stream information; throws FfmpegError.
FormatHandle openInput(const std::string& path);

}  // namespace quavel::ffmpeg
