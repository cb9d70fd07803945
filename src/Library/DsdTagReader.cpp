#include "Library/DsdTagReader.h"

#include <algorithm>
#include <exception>

#include "Engine/DSDFile.h"
#include "Library/ID3.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel::DsdTagReader {

namespace {
constexpr uint64_t kTagLimit = 16 * 1024 * 1024;
}

bool read(const std::string& path, const std::string& codec, Track& track, TagSet& tags, bool wantPicture) {
    // Checked first: the header reader opens the path plainly, and a FIFO
    // named like a DSD file must not hang the scan.
    const auto file = ReadOnlyFile::open(path);
    if (!file) return false;
    DSDFile header;
    try {
        header = DSDFile(path);
    } catch (const std::exception&) {
        return false;
    }
    if (header.dsdRate <= 0 || header.channels <= 0) return false;
    track.codec = codec;
    track.isDSD = true;
    track.lossless = true;
    track.sampleRate = header.dsdRate;
    track.bitDepth = 1;
    track.channels = header.channels;
    track.duration = double(header.bytesPerChannel) * 8.0 / double(header.dsdRate);
    track.bitrate = int64_t(header.dsdRate) * header.channels / 1000;
    if (header.id3Offset && header.id3Size >= 11) {
        if (const auto tag = file->read(*header.id3Offset, std::min<uint64_t>(uint64_t(header.id3Size), kTagLimit)))
            ID3::parse(*tag, tags, wantPicture);
    }
    if (tags.title.empty() && header.dffTitle) tags.title = *header.dffTitle;
    if (tags.artist.empty() && header.dffArtist) tags.artist = *header.dffArtist;
    return true;
}

}  // namespace quavel::DsdTagReader
