/*
 * Builds a Track from one file. read() takes the file's attributes first, then picks a path by
 * extension: DSD, FLAC and Ogg have their own parsers, and the rest start with a leading ID3 tag,
 * whose length tells where MP3 frames begin. FFmpeg fills gaps where the options allow it. Stream
 * values go straight into the Track while tags gather in a TagSet, which finish() copies over at
 * the end, once the stream values have passed their limits.
 */
#include "Library/MetadataReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "Platform/ByteReader.h"
#include "Library/DsdTagReader.h"
#include "Library/FileWindow.h"
#include "Library/ID3.h"
#include "Library/MpegAudioInfo.h"
#include "Library/FfmpegTagReader.h"
#include "Library/ReaderMath.h"
#include "Platform/ReadOnlyFile.h"
#include "Library/StreamLimits.h"
#include "Platform/Clock.h"

namespace quavel::MetadataReader {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// FLAC metadata is looked for this far; blocks not needed are stepped over unread.
constexpr uint64_t kFlacWindow = 16 * kMiB;
constexpr uint64_t kOggWindow = 256 * 1024;
constexpr uint64_t kTagLimit = 16 * kMiB;
// Read at once from a FLAC or Ogg file: the stream information and usually the comments.
constexpr uint64_t kHeadBytes = 8192;

// tolower and toupper are undefined for negative values, so bytes above 127, as in UTF-8 names,
// must pass through unsigned char.
std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upperAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The last path component and its parts.
std::string_view fileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
std::string extensionOf(std::string_view path) {
    const std::string_view name = fileName(path);
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".flac" has none, and stem() keeps that
    // name whole.
    if (dot == std::string_view::npos || dot == 0) return {};
    return lowerAscii(std::string(name.substr(dot + 1)));
}
std::string_view stem(std::string_view path) {
    const std::string_view name = fileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

double seconds(const struct statx_timestamp& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

}  // namespace

std::optional<Stamp> stamp(const std::string& path) {
    struct statx st {};
    // Flags of 0 make statx follow symbolic links, so the stamp is that of the target. A
    // successful call may still lack fields, and stx_mask says which ones were filled; a missing
    // one becomes 0.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_SIZE | STATX_BTIME, &st) != 0) return std::nullopt;
    Stamp out;
    out.mtime = (st.stx_mask & STATX_MTIME) ? seconds(st.stx_mtime) : 0;
    out.size = (st.stx_mask & STATX_SIZE) ? static_cast<int64_t>(st.stx_size) : 0;
    out.created = (st.stx_mask & STATX_BTIME) ? seconds(st.stx_btime) : 0;
    return out;
}

namespace {

// mtime, size and addedAt from the file's attributes.
void fillAttributes(const std::string& path, Track& track, const Clock& clock) {
    const double now = clock.now();
    const auto st = stamp(path);
    if (!st) {
        track.addedAt = now;
        return;
    }
    track.mtime = st->mtime;
    track.size = st->size;
    // The creation time is preferred but never taken later than now, so a file stamped in the
    // future does not count as added ahead of time. Without one the modification time serves, and
    // after that the clock.
    if (st->created > 0) track.addedAt = std::min(st->created, now);
    else if (track.mtime > 0) track.addedAt = track.mtime;
    else track.addedAt = now;
}

// An ID3v2 tag at the start of the file, read whole (up to 16 MiB); returns
// the bytes it takes in the file (footer included), 0 without one.
uint64_t readLeadingID3(const std::string& path, TagSet& tags, bool wantPicture) {
    const auto header = readRange(path, 0, 10);
    if (!header || header->size() < 10 || !ByteReader::startsWith(*header, 0, "ID3")) return 0;
    // The size in the header does not count the 10 header bytes. Parsing stops at kTagLimit, but
    // the full length is returned, since the audio starts after the whole tag however much of it
    // was read.
    const uint64_t whole = uint64_t(ID3::tagSize(*header)) + 10;
    if (const auto tag = readRange(path, 0, std::min(whole, kTagLimit))) ID3::parse(*tag, tags, wantPicture);
    // Bit 0x10 of the flags byte announces a 10-byte footer after the tag, which the size does not
    // count either: a size of 1000 gives 1010 bytes, or 1020 with a footer.
    const bool footer = (ByteReader::u8(*header, 5) & 0x10) != 0;
    return whole + (footer ? 10 : 0);
}

// MP3 stream information from the file's own frames.
void fillMpegStreamInfo(const std::string& path, uint64_t audioStart, Track& track) {
    // Each early return leaves the codec empty, which is how read() knows to ask FFmpeg instead.
    const auto file = ReadOnlyFile::open(path);
    if (!file) return;
    const auto info = MpegAudioInfo::read(*file, audioStart);
    if (!info) return;
    track.codec = "MP3";
    track.lossless = false;
    track.sampleRate = info->sampleRate;
    track.channels = info->channels;
    track.duration = info->duration;
    // The frames' own rate: a cover picture in the tag is no part of the stream.
    if (info->bitrate > 0) track.bitrate = info->bitrate;
    else if (track.duration > 0) track.bitrate = sizeBitrate(track.size, track.duration);
}

// Overwrites the tag fields of the Track, even with empty values, so it must run after all tag
// readers. track.path must be set already, because a missing track number is looked for in the
// file name.
void finish(Track& track, const TagSet& tags, bool pictureHeld) {
    track.title = tags.title;
    track.artist = tags.artist;
    track.album = tags.album;
    track.albumArtist = tags.albumArtist;
    track.genre = tags.genre;
    // The original year wins over the year of this edition when it is known.
    track.year = tags.originalYear >= 1 ? tags.originalYear : tags.year;
    track.trackNo = tags.track;
    track.discNo = tags.disc;
    track.rgTrack = tags.rgTrack;
    track.rgAlbum = tags.rgAlbum;
    track.hasArt = tags.hasPicture || pictureHeld;
    if (track.trackNo == 0) track.trackNo = TagSet::tagNumber(stem(track.path));
}

}  // namespace

const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> extensions = {"flac", "m4a",  "alac", "aac", "mp4", "mp3",
                                                     "ogg",  "oga",  "opus", "wav", "wave", "aif",
                                                     "aiff", "aifc", "caf",  "dsf", "dff"};
    return extensions;
}

std::optional<std::string> readRange(const std::string& path, uint64_t offset, uint64_t count) {
    const auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    return file->read(offset, count);
}

std::optional<std::string> findChunkID3(const std::string& path, bool bigEndian) {
    const auto head = readRange(path, 0, 12);
    if (!head || head->size() < 12) return std::nullopt;
    const auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    // The first 12 bytes are the RIFF or FORM id, the length and the form type; chunks follow.
    uint64_t pos = 12;
    for (int chunk = 0; chunk < 64; ++chunk) {
        const auto header = file->read(pos, 8);
        if (!header || header->size() < 8) return std::nullopt;
        // Lowering the case lets both "ID3 " and "id3 " match.
        const std::string id = lowerAscii(header->substr(0, 4));
        const uint64_t length = bigEndian ? ByteReader::u32be(*header, 4) : ByteReader::u32le(*header, 4);
        if (id == "id3 ") return file->read(pos + 8, std::min(length, kTagLimit));
        // Chunks are padded to an even length, and the pad byte is not in the length field: a
        // chunk of 5 bytes at 12 puts the next one at 12 + 8 + 5 + 1 = 26. With 32-bit lengths and
        // 64 rounds pos cannot overflow. A position past the end gives a short header, which ends
        // the search.
        pos += 8 + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<Result> read(const std::string& path, bool wantPicture, const Options& options) {
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    const std::string ext = extensionOf(path);
    Track track;
    track.id = 0;
    track.path = path;
    // Starting values, which hold wherever a reader below does not set its own.
    track.channels = 2;
    track.lossless = true;
    fillAttributes(path, track, clock);
    TagSet tags;

    if (ext == "dsf" || ext == "dff") {
        if (!DsdTagReader::read(path, upperAscii(ext), track, tags, wantPicture)) return std::nullopt;
    } else if (ext == "flac") {
        const auto file = ReadOnlyFile::open(path);
        if (!file) return std::nullopt;
        auto window = FileWindow::open(*file, kFlacWindow, kHeadBytes);
        if (!window) return std::nullopt;
        parseFLAC(*window, track, tags, wantPicture);
        // A duration of 0 means the stream information gave no length, so FFmpeg is asked for it.
        if (track.duration == 0 && options.platformDecoder) FfmpegTagReader::fillStreamInfo(path, track);
    } else if (ext == "ogg" || ext == "oga" || ext == "opus") {
        const auto file = ReadOnlyFile::open(path);
        if (!file) return std::nullopt;
        auto window = FileWindow::open(*file, kOggWindow, kHeadBytes);
        if (!window) return std::nullopt;
        parseOgg(*window, track, tags);
        // Another codec in Ogg (FLAC, Speex): FFmpeg names it, or there is no track.
        if (track.codec.empty() && options.platformDecoder) FfmpegTagReader::fillStreamInfo(path, track);
        // Bytes 14 to 17 of the first Ogg page hold the stream's serial number, little-endian. It
        // picks out this stream's pages when the end of the file is searched. This must come
        // before the bitrate, which is worked out from the duration.
        if (ext != "opus" && track.codec == "Vorbis")
            track.duration = vorbisDuration(*file, ByteReader::u32le(window->bytes(14, 4), 0), uint32_t(track.sampleRate));
        if (track.duration > 0) track.bitrate = sizeBitrate(track.size, track.duration);
    } else {
        const uint64_t tagBytes = readLeadingID3(path, tags, wantPicture);
        // The frames are looked for after the tag, so the tag's length has to be known first. An
        // MP3 file read this way needs no FFmpeg for its stream information.
        if (ext == "mp3") fillMpegStreamInfo(path, tagBytes, track);
        if (track.codec.empty() && options.platformDecoder) FfmpegTagReader::fillStreamInfo(path, track);
        // No reader could name the codec, so the file is no track, whatever tags it has.
        if (track.codec.empty()) return std::nullopt;
        if (ext == "aif" || ext == "aiff" || ext == "aifc" || ext == "wav" || ext == "wave") {
            // The chunk is read in addition to a leading ID3 tag and into the same TagSet. Lengths
            // are big-endian for the extensions starting with "aif" and little-endian for WAV.
            if (const auto chunk = findChunkID3(path, ext.rfind("aif", 0) == 0)) ID3::parse(*chunk, tags, wantPicture);
        }
        // FFmpeg's tags are asked for when the title or a wanted picture is still lacking, and
        // always for the MP4 family and AAC, even when an ID3 tag already gave a title.
        const bool wantContainer = tags.title.empty() || (wantPicture && !tags.picture) || ext == "m4a" ||
                                   ext == "mp4" || ext == "aac";
        if (wantContainer && options.containerMetadata) FfmpegTagReader::readMetadata(path, tags, wantPicture);
    }

    // Checked after every branch, so values from FFmpeg meet the same limits as those parsed here.
    if (!StreamLimits::fits(track)) return std::nullopt;
    const bool pictureHeld = tags.picture.has_value();
    finish(track, tags, pictureHeld);
    // finish() must come before this line, which moves the track and the picture away. When no
    // picture was wanted none is returned, but hasArt can still say that the file has one.
    Result result{std::move(track), wantPicture ? std::move(tags.picture) : std::nullopt};
    return result;
}

}  // namespace quavel::MetadataReader
