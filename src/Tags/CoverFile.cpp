/*
 * Checks cover bytes by decoding them and stores them as a JPEG in an album's folder. save()
 * decodes and converts first, then renames the old cover, then writes the new one, so bytes that
 * are no image leave the folder untouched.
 */
#include "Tags/CoverFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "Platform/AtomicFile.h"
#include "Records/Loc.h"
#include "Records/SystemErrorText.h"

namespace quavel::CoverFile {
namespace {

constexpr int kMaxImageMegabytes = 256;

}  // namespace

QImage decode(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Bounds what a small file can claim: 10000 x 10000 pixels at 4 bytes each need about 381 MB,
    // so the read gives a null image.
    reader.setAllocationLimit(kMaxImageMegabytes);
    return reader.read();
}

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as an existing cover.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string failed(const std::string& detail) { return Loc::translate("No se pudo guardar la portada: %@", {detail}); }

}  // namespace

bool isImage(const std::string& bytes) { return !bytes.empty() && !decode(bytes).isNull(); }

std::optional<std::string> save(const std::string& folder, const std::string& bytes) {
    const QImage image = decode(bytes);
    if (image.isNull()) return failed(Loc::translate("no es una imagen"));
    std::string jpeg = bytes;
    // Bytes that already start like a JPEG are stored as they came, without the loss of a second
    // encoding.
    if (bytes.size() < 3 || bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) {
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "JPEG", 92)) return failed(Loc::translate("no es una imagen"));
        jpeg.assign(encoded.constData(), size_t(encoded.size()));
    }
    const std::string target = folder + "/cover.jpg";
    std::string backup;
    if (exists(target)) {
        // Never over another file: the name is tried without replacing.
        for (int n = 1;; ++n) {
            backup = folder + (n == 1 ? "/cover (anterior).jpg" : "/cover (anterior " + std::to_string(n) + ").jpg");
            if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) break;
            // Only a taken name leads to the next try: with the first two taken, n = 3 gives
            // "cover (anterior 3).jpg".
            if (errno != EEXIST || n >= 1000) return failed(SystemErrorText::of(target, errno));
        }
    }
    std::string error;
    if (!AtomicFile::write(target, jpeg, -1, &error)) {
        if (!backup.empty()) ::rename(backup.c_str(), target.c_str());
        return failed(error);
    }
    return std::nullopt;
}

}  // namespace quavel::CoverFile
