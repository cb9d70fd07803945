#pragma once
// FLAC files for the tag tests: real ones encoded by flac and tagged by
// metaflac, and hand-made byte layouts for damaged and hostile files.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quavel::test {

// A short real FLAC file (white noise, 16-bit stereo) at dir/name, tagged
// with metaflac: the given tags, a SEEKTABLE, a PICTURE and padding.
std::string makeTaggedFlac(const std::string& dir, const std::string& name,
                           const std::vector<std::string>& tags, int64_t frames = 44100);

// A metadata block: type, last flag and body.
std::string flacBlock(uint8_t type, const std::string& body, bool last = false);
// A comment block body from a vendor and entries.
std::string commentBody(const std::string& vendor, const std::vector<std::string>& entries);
// "fLaC", a STREAMINFO block, the given blocks (the last one flagged by the
// caller) and audio bytes.
std::string flacBytes(const std::vector<std::string>& blocks, const std::string& audio = "AUDIOFRAMES");

// `metaflac --list` reduced to the block types and lengths in file order.
std::vector<std::pair<std::string, uint64_t>> listedBlocks(const std::string& path);

// The stored audio MD5 of STREAMINFO, as metaflac shows it.
std::string audioMd5(const std::string& path);

// The temporary files of the writer left in dir.
std::vector<std::string> leftovers(const std::string& dir);

}  // namespace quavel::test
