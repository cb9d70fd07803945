#pragma once
// What the shell calls on the music library. Main thread.

#include <optional>
#include <string>

namespace quavel {

class Library;
class LibrarySource;

class AppLibrary {
public:
    virtual ~AppLibrary() = default;
    // Adds one folder chosen by the user (ignored while another computer's library is shown).
    virtual void addFolder(const std::string& path) = 0;
    // Starts a scan; `force` re-reads unchanged files too.
    virtual void rescan(bool force) = 0;
    // The other computer whose library is shown, if any.
    virtual std::optional<std::string> remoteName() const = 0;
    // The library object itself, for services that keep a reference to it;
    // null while this build has none.
    virtual Library* model() { return nullptr; }
    // What the radio picks from; null while this build has no library.
    virtual const LibrarySource* source() const { return nullptr; }
};

}  // namespace quavel
