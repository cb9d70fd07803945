#pragma once
// Small text and path helpers shared by the playlist readers and the matcher.
// All work on UTF-8 byte strings and never touch the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel::PlaylistImport::detail {

// The bytes of a text file as text: UTF-16 with a byte-order mark, else
// UTF-8, else ISO Latin-1.
std::string decodeText(std::string_view bytes);

bool isUtf8(std::string_view bytes);

// Without the tab and the Unicode space separators at both ends (line breaks kept).
std::string_view trimWhite(std::string_view text);
// Without U+FEFF at both ends.
std::string_view trimByteOrderMarks(std::string_view text);

// Pieces between the line breaks LF, VT, FF, CR, NEL, LS and PS (a CR LF pair
// therefore gives an empty piece between its two characters).
std::vector<std::string_view> splitLines(std::string_view text);

// A decimal floating-point number spelling the whole text, without
// surrounding white space ("-1", "2.5e2", "+3"); independent of the locale.
std::optional<double> parseNumber(std::string_view text);

// The decoded path of a "file" URL (percent escapes give raw bytes);
// nothing when the text is not a URL with that scheme.
std::optional<std::string> fileUrlPath(std::string_view text);

// The last path component, ignoring trailing slashes.
std::string_view lastComponent(std::string_view path);
// The folder part of a path ("/" for a file at the root, "" for a bare name).
std::string_view parentFolder(std::string_view path);
// A file name without its extension (a leading dot is not one).
std::string_view withoutExtension(std::string_view name);
// An absolute path with "." and ".." segments and repeated slashes removed;
// ".." at the root stays at the root.
std::string standardizePath(std::string_view absolutePath);

}  // namespace quavel::PlaylistImport::detail
