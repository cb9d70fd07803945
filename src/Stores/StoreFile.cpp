/*
 * Builds paths in the support folder and loads a store's file through the caller's decoder. A
 * failed read and a decoder that throws end the same way: the file is renamed aside, and the
 * writer is guarded only if that fails too.
 */
#include "Stores/StoreFile.h"

#include <QDebug>

#include "Stores/SnapshotWriter.h"
#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

namespace quavel::StoreFile {

std::string supportPath(const std::string& fileName) {
    std::string error;
    const std::string dir = Paths::supportDir();
    // A failure is only logged; the path is returned all the same.
    if (!Paths::makeDirs(dir, 0700, &error)) qWarning("Cannot make the support folder: %s", error.c_str());
    return dir + "/" + fileName;
}

Load load(const std::string& path, const std::function<void(const std::string&)>& decode,
          SnapshotWriter* writer) {
    std::string error;
    bool missing = false;
    const auto bytes = AtomicFile::read(path, &error, &missing);
    // Tested first, so a first launch neither logs a warning nor tries to move anything.
    if (!bytes && missing) return Load::missing;
    if (bytes) {
        try {
            decode(*bytes);
            return Load::loaded;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    qWarning("Cannot read %s: %s", path.c_str(), error.c_str());
    std::string moveError;
    const std::string aside = AtomicFile::moveAside(path, &moveError);
    if (!aside.empty()) {
        qWarning("Moved the unreadable file aside to %s", aside.c_str());
        return Load::movedAside;
    }
    qWarning("Cannot move %s aside: %s; it will not be overwritten", path.c_str(), moveError.c_str());
    if (writer) writer->guardUnreadableFile();
    return Load::kept;
}

}  // namespace quavel::StoreFile
