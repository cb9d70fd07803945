#pragma once
// ID3v2.2, 2.3 and 2.4 tags: the frames that feed the library's fields, read
// into a TagSet. Compressed and encrypted frames are skipped; tag- and
// frame-level unsynchronisation is undone, grouping bytes and the v2.4
// data-length indicator are stripped before a body is read.

#include <cstdint>
#include <string>
#include <string_view>

#include "Library/TagSet.h"

namespace quavel::ID3 {

// The synchsafe tag size in header bytes 6-9 (without the 10 header bytes);
// 0 when fewer than 10 bytes are given. Does not check the "ID3" marker.
uint32_t tagSize(std::string_view header);

// Reads a whole tag starting with its 10-byte header. Stops quietly at
// padding, a malformed frame or the end of the bytes, keeping what was read.
void parse(std::string_view bytes, TagSet& tags, bool wantPicture);

// Decodes a text frame body (encoding byte first): NULs between values become
// "/", and "/" and spaces are trimmed from both ends. Empty when undecodable.
std::string text(std::string_view body);

}  // namespace quavel::ID3
