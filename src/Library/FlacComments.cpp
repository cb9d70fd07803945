/*
 * Walks the metadata block headers of a FLAC file and pulls the comment entries out of its first
 * block of type 4. read() opens the path, takes the block positions from layout() and hands that
 * one body to comments(). entries() runs the same parser on a body already in memory, but throws
 * when it was cut short. Problems with the file itself surface as FlacCommentsError, while damage
 * inside a comment body is recorded in the flags of CommentBlock.
 */
#include "Library/FlacComments.h"

#include <sys/stat.h>

#include "Platform/ByteReader.h"
#include "Library/ID3.h"
#include "Platform/ReadOnlyFile.h"
#include "Platform/Utf8.h"

namespace quavel::FlacComments {
namespace {

namespace BW = ByteReader;
using Fault = FlacCommentsError::Fault;

// Turns a failed read into an exception. A result shorter than count is passed on, which is why
// layout() checks the header size itself.
std::string exactly(const ReadOnlyFile& file, uint64_t offset, uint64_t count) {
    auto bytes = file.read(offset, count);
    if (!bytes) throw FlacCommentsError(Fault::unreadable, "FLAC: cannot read the file");
    return std::move(*bytes);
}

}  // namespace

Layout layout(const ReadOnlyFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) throw FlacCommentsError(Fault::unreadable, "FLAC: cannot read the file");
    Layout out;
    out.fileSize = uint64_t(st.st_size);
    const std::string head = exactly(file, 0, 10);
    // The tag is its 10-byte header, the announced size and, when bit 0x10 of the flags is set, a
    // 10-byte footer: a size of 1000 gives 1010, or 1020 with the footer.
    if (head.size() == 10 && head.compare(0, 3, "ID3") == 0)
        out.id3Length = 10 + uint64_t(ID3::tagSize(head)) + ((uint8_t(head[5]) & 0x10) ? 10 : 0);
    if (exactly(file, out.id3Length, 4) != "fLaC") throw FlacCommentsError(Fault::notFLAC, "FLAC: not a FLAC file");
    uint64_t pos = out.id3Length + 4;
    // Headers only: a body is checked against the file's size and skipped,
    // so a hostile length costs nothing.
    for (bool last = false; !last;) {
        const std::string header = exactly(file, pos, 4);
        if (header.size() < 4) throw FlacCommentsError(Fault::blockHeader, "FLAC: block header cut short");
        // The top bit marks the last block and the other seven are the type, so 0x84 is a final
        // block of type 4.
        last = (uint8_t(header[0]) & 0x80) != 0;
        Block block;
        block.type = uint8_t(header[0]) & 0x7F;
        block.length = BW::u24be(header, 1);
        block.bodyAt = pos + 4;
        // Testing bodyAt first keeps the subtraction from wrapping. With a file of 100 bytes and a
        // body at 90, a length of 10 passes and 11 throws.
        if (block.bodyAt > out.fileSize || block.length > out.fileSize - block.bodyAt)
            throw FlacCommentsError(Fault::blockBody, "FLAC: block " + std::to_string(block.type) + " cut short",
                                    block.type);
        out.blocks.push_back(block);
        if (out.blocks.size() > size_t(kMaxBlocks))
            throw FlacCommentsError(Fault::tooManyBlocks, "FLAC: too many metadata blocks");
        pos = block.bodyAt + block.length;
    }
    out.audioOffset = pos;
    // The loop has either stored a block or thrown, so front() exists here.
    if (out.blocks.front().type != 0) throw FlacCommentsError(Fault::noStreamInfo, "FLAC: no STREAMINFO block");
    return out;
}

CommentBlock comments(std::string_view body) {
    CommentBlock out;
    uint64_t pos = 0;
    // A length field cut off by the end of the body reads as 0 and marks the
    // block as cut short.
    const auto field = [&]() -> uint32_t {
        if (!BW::fits(body, pos, 4)) {
            out.cutShort = true;
            return 0;
        }
        pos += 4;
        return BW::u32le(body, pos - 4);
    };
    // With a 6-byte vendor string the count lies at 10, the first entry's length at 14 and its
    // text at 18.
    const uint64_t vendorLength = field();
    if (BW::fits(body, pos, vendorLength)) {
        const std::string_view vendor = body.substr(pos, vendorLength);
        if (isValidUtf8(vendor)) {
            out.vendor = std::string(vendor);
            out.vendorRead = true;
        }
        pos += vendorLength;
    } else {
        // What follows would be vendor bytes read as entries: nothing is.
        out.cutShort = true;
        return out;
    }
    const uint32_t count = field();
    // Each entry needs 4 bytes at least, so the loop ends with the body
    // whatever count it announces.
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t length = BW::u32le(body, pos);
        if (!BW::fits(body, pos, 4) || !BW::fits(body, pos + 4, length)) {
            out.cutShort = true;
            break;
        }
        const std::string_view entry = body.substr(pos + 4, length);
        // Moving on before the UTF-8 check lets an undecodable entry be counted and the next one
        // still be read.
        pos += 4 + length;
        if (isValidUtf8(entry))
            out.entries.emplace_back(entry);
        else
            ++out.undecodable;
    }
    out.leftover = !out.cutShort && pos != body.size();
    return out;
}

std::vector<std::string> entries(std::string_view body) {
    CommentBlock block = comments(body);
    // Entries dropped as undecodable do not throw here.
    if (block.cutShort) throw FlacCommentsError(Fault::commentsCutShort, "FLAC: comment block cut short");
    return std::move(block.entries);
}

std::vector<std::string> read(const std::string& path) {
    const auto file = ReadOnlyFile::open(path);
    if (!file) throw FlacCommentsError(Fault::unreadable, "FLAC: cannot open " + path);
    const Layout where = layout(*file);
    for (const Block& block : where.blocks)
        if (block.type == 4) return comments(exactly(*file, block.bodyAt, block.length)).entries;
    return {};
}

}  // namespace quavel::FlacComments
