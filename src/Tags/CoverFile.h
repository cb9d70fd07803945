#pragma once
// The album's cover saved as "cover.jpg" in its folder. Bytes from the
// network are saved only when they are an image; anything but a JPEG is
// re-encoded as one. An existing cover is kept as "cover (anterior).jpg"
// (or "cover (anterior 2).jpg" and so on: no user file is ever deleted),
// and the new file takes its place atomically; when that fails, the old
// cover is put back.

#include <QImage>

#include <optional>
#include <string>

namespace quavel::CoverFile {

// The image in the bytes, decoded with a bound on its memory; null when
// they are not an image.
QImage decode(const std::string& bytes);

// Whether the bytes decode as an image.
bool isImage(const std::string& bytes);

// Saves the cover into folder. The error text (translated) when it failed.
std::optional<std::string> save(const std::string& folder, const std::string& bytes);

}  // namespace quavel::CoverFile
