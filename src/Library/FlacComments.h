#pragma once
// The Vorbis comments of a FLAC file, read without changing it. The one
// reader of FLAC comment blocks for the lyrics and the tag writer: the
// writer takes the file's layout (where each metadata block lies, where the
// audio starts) and the comment block from here.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

class ReadOnlyFile;

// The file is not FLAC, is damaged, or cannot be read. fault() says which;
// blockType() names the block whose body runs past the end of the file.
class FlacCommentsError : public std::runtime_error {
public:
    enum class Fault { unreadable, notFLAC, blockHeader, blockBody, tooManyBlocks, noStreamInfo, commentsCutShort };
    FlacCommentsError(Fault fault, const std::string& message, int blockType = -1)
        : std::runtime_error(message), fault_(fault), blockType_(blockType) {}
    Fault fault() const { return fault_; }
    int blockType() const { return blockType_; }

private:
    Fault fault_;
    int blockType_;
};

namespace FlacComments {

// The most metadata blocks a file may have; one more is refused.
constexpr int kMaxBlocks = 1000;
// The vendor string written when a file has no readable one.
inline constexpr std::string_view kDefaultVendor = "Quavel (Tolvane Software)";

struct Block {
    uint8_t type = 0;        // 7 bits, without the last-block flag
    uint64_t bodyAt = 0;     // file offset of the body (after the 4-byte header)
    uint32_t length = 0;     // body length, at most 0xFFFFFF
};

// Where everything lies in a FLAC file. Only block headers are read: bodies
// are checked to lie inside the file, not loaded.
struct Layout {
    uint64_t id3Length = 0;  // bytes of an ID3v2 tag before "fLaC" (0 when none)
    std::vector<Block> blocks;
    uint64_t audioOffset = 0;  // first byte after the last metadata block
    uint64_t fileSize = 0;
};

// A VORBIS_COMMENT body read leniently: what could be read, and whether the
// body was read whole and clean (writing back a body that was not would drop
// or invent entries).
struct CommentBlock {
    std::string vendor{kDefaultVendor};
    bool vendorRead = false;   // the vendor string fitted and was UTF-8
    std::vector<std::string> entries;  // the UTF-8 entries in stored order
    bool cutShort = false;    // a field or entry ran past the end of the body
    int undecodable = 0;      // entries left out because they are not UTF-8
    bool leftover = false;    // bytes after the last announced entry
    // Every announced entry read, each UTF-8, nothing left over.
    bool whole() const { return !cutShort && undecodable == 0 && !leftover; }
};

// The layout of the open file. Throws FlacCommentsError (notFLAC,
// blockHeader, blockBody, tooManyBlocks, noStreamInfo, unreadable).
Layout layout(const ReadOnlyFile& file);

// Reads a comment block body. Never reads past it, and stops at its end
// whatever count it announces; when the vendor string runs past the body,
// no entry is read (its bytes would be read as entries).
CommentBlock comments(std::string_view body);

// The entries ("NAME=value") of the VORBIS_COMMENT block in stored order; an
// entry that is not UTF-8 is left out, and a file without the block gives an
// empty list. An ID3v2 tag before the FLAC marker is skipped. Throws
// FlacCommentsError.
std::vector<std::string> read(const std::string& path);

// The entries of a VORBIS_COMMENT block body. Throws FlacCommentsError when
// the body is cut short.
std::vector<std::string> entries(std::string_view body);

}  // namespace FlacComments
}  // namespace quavel
