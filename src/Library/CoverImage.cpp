/*
 * Turns encoded cover bytes into bounded images and back, and finds a cover file beside an audio
 * file. Bytes pass through decode, which checks the claimed size before reading pixels, then
 * resize, then encodeJpeg. Both decode and resize take their target from fitted, so a picture
 * shrunk while decoding is not scaled a second time at the same size. The folder functions share
 * one extension test and look at names only, and folderImage returns encoded bytes for decode to
 * judge.
 */
#include "Library/CoverImage.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

#include "Platform/ReadOnlyFile.h"

namespace quavel::CoverImage {

namespace {

// Only A to Z change; bytes of UTF-8 letters pass through untouched, whatever the locale.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Name without extension and lower-cased extension; no extension → "".
std::pair<std::string, std::string> splitName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {lowerAscii(name), {}};
    return {lowerAscii(name.substr(0, dot)), lowerAscii(name.substr(dot + 1))};
}

bool isImageExtension(const std::string& ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp";
}

bool isPreferredName(const std::string& stem) {
    static const std::array<const char*, 6> names = {"cover", "folder", "front", "album", "art", "artwork"};
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return stem == n; });
}

void setAllocationLimitOnce() {
    // The limit is process-wide in Qt, hence set once; kMaxPixels * 4 >> 20 gives 256, in MiB.
    static std::once_flag once;
    // A second guard behind the header check, for formats whose header
    // does not tell the size.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxPixels * 4 >> 20)); });
}

}  // namespace

namespace {

// The size resize() makes of a w × h picture; invalid below one pixel.
QSize fitted(double w, double h, double size) {
    // Written as negations so that NaN is refused too. A 2000 × 1000 picture at size 500 has scale
    // 0.25 and becomes 500 × 250; a 1000 × 1 picture at 500 would get height 0.5, truncated to 0,
    // so it has no valid size.
    if (!(size > 0) || !(w > 0) || !(h > 0)) return {};
    const double scale = std::min(size / std::max(w, h), 1.0);
    const double newW = std::trunc(w * scale), newH = std::trunc(h * scale);
    if (!(newW >= 1 && newH >= 1)) return {};
    return QSize(int(newW), int(newH));
}

}  // namespace

Decoded decode(std::string_view bytes, double fitSize) {
    if (bytes.empty() || bytes.size() > kMaxBytes) return {};
    setAllocationLimitOnce();
    // Wraps the caller's bytes without copying, so they must stay alive until the read below is
    // done.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize claimed = reader.size();
    // Both limits matter: 16384 × 16384 passes the side check but has four times the allowed
    // pixels. The product is taken in 64 bits.
    if (claimed.isValid() &&
        (claimed.width() > kMaxSide || claimed.height() > kMaxSide ||
         int64_t(claimed.width()) * claimed.height() > kMaxPixels))
        return {Verdict::tooLarge, {}};
    // Without a size in the header the picture is decoded in full, and resize does the shrinking
    // later.
    if (fitSize > 0 && claimed.isValid()) {
        const QSize target = fitted(claimed.width(), claimed.height(), fitSize);
        if (target.isValid() && target != claimed) reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return {};
    return {Verdict::decoded, std::move(image)};
}

std::optional<QImage> resize(const QImage& image, double size) {
    if (image.isNull()) return std::nullopt;
    const QSize target = fitted(image.width(), image.height(), size);
    if (!target.isValid()) return std::nullopt;
    QImage source = image;
    // Pictures without a colour profile skip this and keep their values as they are.
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace::SRgb)
        source.convertToColorSpace(QColorSpace::SRgb);
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (target == source.size()) return source;
    // The target already carries the proportions, up to truncation, so the ratio is not applied
    // again.
    QImage scaled = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return std::nullopt;
    return scaled;
}

std::optional<std::string> encodeJpeg(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image)) return std::nullopt;
    return std::string(out.constData(), size_t(out.size()));
}

bool folderHasImage(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
        if (isImageExtension(splitName(entry->d_name).second)) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

std::optional<std::string> folderImage(const std::string& audioPath) {
    const size_t slash = audioPath.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // For "/song.mp3" the part before the slash is empty, so the root is named explicitly.
    const std::string folder = slash == 0 ? "/" : audioPath.substr(0, slash);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::string first, preferred;
    while (const dirent* entry = ::readdir(dir)) {
        const auto [stem, ext] = splitName(entry->d_name);
        if (!isImageExtension(ext)) continue;
        // The fallback, kept while the search for a preferred name goes on.
        if (first.empty()) first = entry->d_name;
        if (isPreferredName(stem)) {
            preferred = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    const std::string& chosen = preferred.empty() ? first : preferred;
    if (chosen.empty()) return std::nullopt;
    const auto file = ReadOnlyFile::open(folder == "/" ? "/" + chosen : folder + "/" + chosen);
    if (!file) return std::nullopt;
    // One byte more than allowed is requested, so that an oversized file shows up as such and is
    // not mistaken for one exactly at the limit.
    auto bytes = file->read(0, kMaxBytes + 1);
    if (!bytes || bytes->size() > kMaxBytes) return std::nullopt;
    return bytes;
}

}  // namespace quavel::CoverImage
