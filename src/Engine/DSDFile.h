#pragma once
// The header of a DSD file, DSF or DSDIFF (".dff"): where the 1-bit samples
// lie and how they are laid out, plus the ID3v2 position and the DSDIFF title
// and artist for the tag reader. Never reads sample data. Every header value
// is range-checked; a file the decoder could not stream safely is refused.

#include <cstdint>
#include <optional>
#include <string>

namespace quavel {

struct DSDFile {
    enum class Container { dsf, dff };

    std::string url;                    // the file's path
    Container container = Container::dsf;
    int dsdRate = 0;                    // 1-bit rate in Hz: 2822400 for DSD64
    int channels = 0;                   // 1 ... 32
    uint64_t dataOffset = 0;            // file offset of the first sample byte
    int64_t bytesPerChannel = 0;        // DSD bytes per channel (8 samples a byte)
    int blockSize = 1;                  // DSF: bytes per channel block; DSDIFF: 1
    bool lsbFirst = true;               // DSF true, DSDIFF false
    std::optional<uint64_t> id3Offset;  // an ID3v2 tag, when the file has one
    int64_t id3Size = 0;
    std::optional<std::string> dffTitle;
    std::optional<std::string> dffArtist;

    DSDFile() = default;
    // Reads the header. Throws std::system_error when the file cannot be opened
    // or read, DecodeError for a file that is not a usable DSD file.
    explicit DSDFile(const std::string& path);
};

}  // namespace quavel
