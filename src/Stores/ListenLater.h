#pragma once
// The albums the user wants to listen to later: album ids, newest first, kept
// in "listen-later.json" in the support folder and saved on every change.
// Main thread.

#include <string>
#include <vector>

#include <QObject>

#include "Records/Album.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class ListenLater : public QObject {
    Q_OBJECT
public:
    // The process-wide list on "listen-later.json" in the support folder, made on first use.
    static ListenLater& shared();

    // Loads filePath; an unreadable file is moved aside and the list starts empty.
    explicit ListenLater(std::string filePath, QObject* parent = nullptr);

    const std::vector<std::string>& keys() const { return keys_; }
    bool contains(const std::string& albumId) const;
    // Removes the first occurrence of the album id, or puts it in front; then saves.
    void toggle(const std::string& albumId);
    void toggle(const Album& album) { toggle(album.id()); }

    // Waits until every save so far is on disk (quit).
    void flush() { writer_.wait(); }
    const SnapshotWriter& writer() const { return writer_; }

signals:
    void keysChanged();

private:
    std::vector<std::string> keys_;
    SnapshotWriter writer_;
};

}  // namespace quavel
