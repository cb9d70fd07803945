#pragma once
// The process's Library as the shell reaches it, and as the radio reads it.

#include "App/AppLibrary.h"
#include "Player/LibrarySource.h"

namespace quavel {

class LibraryLink final : public AppLibrary, public LibrarySource {
public:
    explicit LibraryLink(Library& library) : library_(library) {}

    void addFolder(const std::string& path) override;
    void rescan(bool force) override;
    std::optional<std::string> remoteName() const override;
    Library* model() override { return &library_; }
    const LibrarySource* source() const override { return this; }

    TrackList tracks() const override;
    const std::vector<Album>& albums() const override;

private:
    Library& library_;
};

}  // namespace quavel
