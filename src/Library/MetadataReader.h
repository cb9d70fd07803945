#pragma once
// Turns one audio file into a Track: file attributes, stream information and
// tags, and on request the bytes of the first embedded picture. FLAC, Ogg,
// ID3v2, WAV/AIFF chunks and DSF/DFF are parsed by our own code from bounded
// reads; every other format goes through FFmpeg. The reader never writes to
// a file, keeps no state between calls and may run on any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Library/TagSet.h"
#include "Records/Track.h"

namespace quavel {

class Clock;
class FileWindow;
class ReadOnlyFile;

namespace MetadataReader {

// The 17 lower-case extensions the library admits.
const std::set<std::string>& audioExtensions();

struct Result {
    Track track;
    std::optional<std::string> picture;  // raw image file bytes, only when wanted
};

struct Options {
    const Clock* clock = nullptr;  // for addedAt; the system clock when null
    // FFmpeg's stream information (the FLAC fallback and the other formats).
    bool platformDecoder = true;
    // FFmpeg's container metadata and attached picture.
    bool containerMetadata = true;
};

// Reads path. Nothing when the file cannot be read: a failed bounded read of
// a FLAC or Ogg file, a DSF/DFF file whose container does not parse, another
// format FFmpeg cannot name or has no decoder for, or stream values outside
// what the format can hold (StreamLimits).
std::optional<Result> read(const std::string& path, bool wantPicture, const Options& options = {});

// A file's size and modification time as the library records them in a
// Track, and its creation time (0 where the file system keeps none).
struct Stamp {
    int64_t size = 0;
    double mtime = 0;
    double created = 0;
};
// Nothing when the file cannot be looked at.
std::optional<Stamp> stamp(const std::string& path);

// At most count bytes from offset. Opens without blocking and refuses
// anything that is not a regular file (a FIFO or device named like audio).
std::optional<std::string> readRange(const std::string& path, uint64_t offset, uint64_t count);

// Byte-level readers over a window from the start of a file.
void parseFLAC(std::string_view bytes, Track& track, TagSet& tags, bool wantPicture);
void parseFLAC(FileWindow& window, Track& track, TagSet& tags, bool wantPicture);
void parseVorbisComments(std::string_view body, TagSet& tags);
std::optional<std::string> parsePictureBlock(std::string_view body);
void parseOgg(std::string_view bytes, Track& track, TagSet& tags);
void parseOgg(FileWindow& window, Track& track, TagSet& tags);
// Samples / rate of an Ogg Vorbis stream: the granule position of the last
// whole page of the stream with this serial number (one that passes its
// CRC); 0 when none is found near the end (a cut file).
double vorbisDuration(const ReadOnlyFile& file, uint32_t serial, uint32_t sampleRate);

// The body of the first top-level "id3 " chunk of a WAV (little-endian
// lengths) or AIFF (big-endian) file, at most 16 MiB, within 64 chunks.
std::optional<std::string> findChunkID3(const std::string& path, bool bigEndian);

}  // namespace MetadataReader
}  // namespace quavel
