#pragma once
// The main window's view of the real music library: counts, folders, scan
// progress and the two actions, with one change signal for all of the
// library's own. Main thread.

#include "UI/Shell/ShellLibrary.h"

namespace quavel {

class Library;

class ShellLibraryLink final : public ShellLibrary {
    Q_OBJECT
public:
    explicit ShellLibraryLink(Library& library, QObject* parent = nullptr);

    size_t albumCount() const override;
    size_t trackCount() const override;
    std::vector<std::string> folders() const override;
    std::set<std::string> unavailableFolders() const override;
    bool isScanning() const override;
    std::string scanStatus() const override;
    std::optional<std::string> remoteName() const override;

    void addFolder(const std::string& path) override;
    void reconnect() override;

private:
    Library& library_;
};

}  // namespace quavel
