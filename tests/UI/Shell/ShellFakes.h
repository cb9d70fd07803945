#pragma once
// A library for the main window's tests: values the test sets, and a record of
// the actions the window asks for. Header-only.

#include <string>
#include <vector>

#include "UI/Shell/ShellLibrary.h"

namespace quavel::test {

class FakeShellLibrary : public ShellLibrary {
public:
    size_t albums = 0;
    size_t tracks = 0;
    std::vector<std::string> folderList;
    std::set<std::string> unavailable;
    bool scanning = false;
    std::string status;
    std::optional<std::string> remote;
    std::vector<std::string> added;
    int reconnects = 0;

    size_t albumCount() const override { return albums; }
    size_t trackCount() const override { return tracks; }
    std::vector<std::string> folders() const override { return folderList; }
    std::set<std::string> unavailableFolders() const override { return unavailable; }
    bool isScanning() const override { return scanning; }
    std::string scanStatus() const override { return status; }
    std::optional<std::string> remoteName() const override { return remote; }
    void addFolder(const std::string& path) override {
        added.push_back(path);
        folderList.push_back(path);
        emit changed();
    }
    void reconnect() override { ++reconnects; }
    void publish() { emit changed(); }
};

}  // namespace quavel::test
