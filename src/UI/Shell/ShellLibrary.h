#pragma once
// What the main window reads and calls of the music library: counts for the
// sidebar, the folders and their availability, the scan's progress and the
// two actions of the banners and the first-run screen. The library model is
// shown through this, so the window can be checked against a small fake.
// Main thread.

#include <QObject>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quavel {

class ShellLibrary : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShellLibrary() override;

    virtual size_t albumCount() const = 0;
    virtual size_t trackCount() const = 0;
    virtual std::vector<std::string> folders() const = 0;
    // Paths of library folders that are offline or unreadable.
    virtual std::set<std::string> unavailableFolders() const = 0;
    virtual bool isScanning() const = 0;
    virtual std::string scanStatus() const = 0;
    // The other computer whose library is shown, if any.
    virtual std::optional<std::string> remoteName() const = 0;

    virtual void addFolder(const std::string& path) = 0;
    virtual void reconnect() = 0;

signals:
    // Any of the values above changed.
    void changed();
};

}  // namespace quavel
