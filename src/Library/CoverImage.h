#pragma once
// Cover pictures as bytes and images: decoding with limits, downscaling and
// JPEG encoding. The bytes come from files and from another computer, so a
// picture is measured from its header before any pixel memory is taken.
// Thread-safe (QImage work needs no GUI thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QImage>

namespace quavel::CoverImage {

// Encoded pictures above this many bytes are not read or decoded.
constexpr uint64_t kMaxBytes = 64ull << 20;
// Pictures whose header claims more pixels than this (256 MiB at 4 bytes
// per pixel) or a longer side are refused before decoding.
constexpr int64_t kMaxPixels = 64ll << 20;
constexpr int kMaxSide = 16384;

enum class Verdict { decoded, unreadable, tooLarge };

struct Decoded {
    Verdict verdict = Verdict::unreadable;
    QImage image;  // set when decoded
};

// Decodes bytes in any format the image plugins read (JPEG, PNG, WebP, ...).
// With a fit size, a picture larger than it comes out already at the size
// resize() gives (JPEG then decodes at a fraction of its pixels).
Decoded decode(std::string_view bytes, double fitSize = 0);

// Scaled so that the longest side is at most size pixels, never enlarged,
// with high-quality filtering, as 8-bit sRGB with premultiplied alpha.
// Nothing when a side would fall below one pixel (size 0, for instance).
std::optional<QImage> resize(const QImage& image, double size);

// JPEG bytes at quality 85; nothing when encoding fails.
std::optional<std::string> encodeJpeg(const QImage& image);

// The cover file beside an audio file: among the folder's entries in listing
// order whose extension is jpg, jpeg, png or webp (any case), the first named
// cover, folder, front, album, art or artwork (any case), else the first one.
// Its bytes, or nothing (no such file, unreadable, not a regular file, or
// larger than kMaxBytes).
std::optional<std::string> folderImage(const std::string& audioPath);

// Whether `folder` lists an entry with one of those extensions; reads no file.
bool folderHasImage(const std::string& folder);

}  // namespace quavel::CoverImage
