#include "Library/FfmpegTagReader.h"

#include "Engine/FormatProbe.h"
#include "Platform/Ffmpeg/AudioFile.h"
#include "Platform/Ffmpeg/Dictionary.h"
#include "Platform/Ffmpeg/FfmpegError.h"
#include "Platform/Ffmpeg/Handles.h"

#include <chrono>
#include <memory>

#include "Platform/ByteReader.h"
#include "Library/ID3.h"
#include "Library/ReaderMath.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel::FfmpegTagReader {

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// What probing one file may cost. FFmpeg reads until it has seen a stream:
// on a file of zeros named .mp3 its parser looks for a frame through every
// byte, and the probe size does not count what the parser swallows. So the
// bytes read are bounded beyond a leading ID3v2 tag (which may hold a large
// picture), and the time, for volumes that stall. The MP4 family reads its
// whole index, which for a long audiobook runs to tens of megabytes.
constexpr int64_t kProbeSize = 2 * 1024 * 1024;
constexpr int64_t kAnalyzeDuration = 5 * int64_t(AV_TIME_BASE);
constexpr int64_t kReadBudget = 16 * 1024 * 1024;
constexpr int64_t kIndexedReadBudget = 256 * 1024 * 1024;
constexpr auto kTimeBudget = std::chrono::seconds(15);

int64_t readBudget(const std::string& path) {
    const std::string ext = lowerExtension(path);
    const bool indexed = ext == "m4a" || ext == "mp4" || ext == "alac" || ext == "caf";
    return indexed ? kIndexedReadBudget : kReadBudget;
}

thread_local bool lastTimedOut = false;

struct Budget {
    AVFormatContext* ctx = nullptr;
    int64_t maxBytes = 0;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

// FFmpeg asks this between reads; non-zero stops what it is doing.
int overBudget(void* opaque) {
    auto* budget = static_cast<Budget*>(opaque);
    if (std::chrono::steady_clock::now() > budget->deadline) {
        budget->timedOut = lastTimedOut = true;
        return 1;
    }
    return budget->ctx->pb && budget->ctx->pb->bytes_read > budget->maxBytes;
}

// An open file and the budget its reads are held to; the budget outlives the context.
struct Input {
    std::unique_ptr<Budget> budget;
    ffmpeg::FormatHandle format;
    explicit operator bool() const { return format != nullptr; }
    AVFormatContext* get() const { return format.get(); }
};

// Opens a regular file for reading through the file protocol only: a media
// file must not make FFmpeg fetch URLs or run other protocols.
Input openInput(const std::string& path) {
    lastTimedOut = false;
    const auto file = ReadOnlyFile::open(path);
    if (!file) return {};  // no FIFOs or devices
    ffmpeg::quietLogs();
    Input input{std::make_unique<Budget>(), nullptr};
    input.budget->maxBytes = readBudget(path);
    if (const auto head = file->read(0, 10); head && ByteReader::startsWith(*head, 0, "ID3"))
        input.budget->maxBytes += int64_t(ID3::tagSize(*head)) + 10;
    input.budget->deadline = std::chrono::steady_clock::now() + kTimeBudget;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return {};
    input.budget->ctx = ctx;
    ctx->interrupt_callback = {&overBudget, input.budget.get()};
    ctx->probesize = kProbeSize;
    ctx->max_analyze_duration = kAnalyzeDuration;
    ffmpeg::Options options;
    try {
        options.set("protocol_whitelist", "file");
    } catch (const ffmpeg::FfmpegError&) {
        avformat_free_context(ctx);
        return {};
    }
    if (avformat_open_input(&ctx, ("file:" + path).c_str(), nullptr, options.get()) < 0) return {};  // ctx was freed
    input.format.reset(ctx);
    return input;
}

AVStream* audioStream(AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return st;
    }
    return nullptr;
}

bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

int losslessDepth(int bits) { return bits == 16 || bits == 20 || bits == 24 || bits == 32 ? bits : 0; }

// Duration in seconds as the container states it; 0 when unknown.
double statedDuration(const AVFormatContext* ctx, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return double(st->duration) * av_q2d(st->time_base);
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) return double(ctx->duration) / AV_TIME_BASE;
    return 0;
}

}  // namespace

bool lastProbeTimedOut() { return lastTimedOut; }

void fillStreamInfo(const std::string& path, Track& track) {
    Input input = openInput(path);
    if (!input) return;
    AVStream* st = audioStream(input.get());
    // Most containers state rate, channels and length in their headers; only
    // when they don't (raw AAC, MP3 without a VBR header) is the stream probed.
    // ALAC and FLAC name their sample depth only once a frame was looked at.
    const bool needsDepth = st && (st->codecpar->codec_id == AV_CODEC_ID_ALAC || st->codecpar->codec_id == AV_CODEC_ID_FLAC) &&
                            st->codecpar->bits_per_raw_sample <= 0;
    if (!st || st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0 ||
        statedDuration(input.get(), st) <= 0 || needsDepth) {
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return;
        st = audioStream(input.get());
    }
    // A stream without rate or channels is one no decoder could play; nor is one without a decoder.
    if (!st || st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0) return;
    if (!avcodec_find_decoder(st->codecpar->codec_id)) return;
    const AVCodecParameters* par = st->codecpar;
    const AVCodecID id = par->codec_id;
    uint32_t formatID = 0;
    switch (id) {
        case AV_CODEC_ID_ALAC: formatID = ffmpeg::fourCC("alac"); break;
        case AV_CODEC_ID_FLAC: formatID = ffmpeg::fourCC("flac"); break;
        case AV_CODEC_ID_OPUS: formatID = ffmpeg::fourCC("opus"); break;
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_AAC_LATM: formatID = ffmpeg::fourCC("aac "); break;
        case AV_CODEC_ID_MP3: formatID = ffmpeg::fourCC(".mp3"); break;
        default: formatID = isPcm(id) ? ffmpeg::fourCC("lpcm") : 0;
    }
    std::optional<bool> codecLossless;
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(id)) {
        if (d->props & AV_CODEC_PROP_LOSSY) codecLossless = false;
        else if (d->props & AV_CODEC_PROP_LOSSLESS) codecLossless = true;
    }
    const auto [codec, lossless] = FormatProbe::codecName(formatID, lowerExtension(path), codecLossless);
    int depth = 0;
    if (formatID == ffmpeg::fourCC("alac") || formatID == ffmpeg::fourCC("flac")) depth = losslessDepth(par->bits_per_raw_sample);
    else if (formatID == ffmpeg::fourCC("lpcm")) depth = av_get_bits_per_sample(id);
    if (codec.empty()) return;  // an unnamed format without extension
    track.codec = codec;
    track.lossless = lossless;
    track.sampleRate = par->sample_rate;
    if (track.bitDepth == 0) track.bitDepth = depth;
    track.channels = par->ch_layout.nb_channels;
    if (const double d = statedDuration(input.get(), st); d > 0) track.duration = d;
    if (track.duration > 0) track.bitrate = sizeBitrate(track.size, track.duration);
}

void readMetadata(const std::string& path, TagSet& tags, bool wantPicture) {
    Input input = openInput(path);
    if (!input) return;
    AVFormatContext* ctx = input.get();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        tags.hasPicture = true;
        if (wantPicture && !tags.picture && st->attached_pic.size > 0)
            tags.picture = std::string(reinterpret_cast<const char*>(st->attached_pic.data),
                                       static_cast<size_t>(st->attached_pic.size));
    }
    auto feed = [&](const AVDictionary* dict) {
        ffmpeg::forEachEntry(dict, [&](std::string_view name, std::string_view value) {
            std::string key(name);
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (key == "TRACK") tags.setTrackIfUnset(TagSet::leadingInt(value));
            else if (key == "DISC") tags.setDiscIfUnset(TagSet::leadingInt(value));
            else if (key == "TITLE" || key == "ARTIST" || key == "ALBUM" || key == "GENRE" || key == "DATE")
                tags.apply(key, value);
            else if (key == "ALBUM_ARTIST") tags.apply("ALBUMARTIST", value);
            else if (key == "LYRICS" || key.rfind("LYRICS-", 0) == 0) tags.apply("LYRICS", value);
            else {
                if (key.find("REPLAYGAIN_TRACK_GAIN") != std::string::npos) tags.apply("REPLAYGAIN_TRACK_GAIN", value);
                if (key.find("REPLAYGAIN_ALBUM_GAIN") != std::string::npos) tags.apply("REPLAYGAIN_ALBUM_GAIN", value);
            }
        });
    };
    feed(ctx->metadata);
    if (const AVStream* st = audioStream(ctx)) feed(st->metadata);
}

}  // namespace quavel::FfmpegTagReader
