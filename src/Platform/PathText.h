#pragma once
// File names are bytes; JSON, SQLite text and every message we send are
// UTF-8. A name that is not valid UTF-8 (a Latin-1 name, say) is carried as
// text in one reversible form: each byte that is not part of a well-formed
// sequence becomes the private-use character U+EF80 + (byte − 0x80). A name
// that already holds characters of that range has them escaped the same way
// (each of their three bytes), so decoding gives back exactly the bytes of
// any name. Valid names without those characters are left as they are.
//
// Paths are held in their byte form in memory and opened as such; toText is
// applied wherever one is written out as text, fromText wherever one is read
// back.

#include <string>
#include <string_view>

namespace quavel::PathText {

// The text form of a file name or path (always valid UTF-8).
std::string toText(std::string_view bytes);

// The bytes of a path from its text form. Input that never went through
// toText (a plain path, or bytes that are not UTF-8 at all) comes back as it is,
// except for characters of the escape range.
std::string fromText(std::string_view text);

}  // namespace quavel::PathText
