/*
 * Adapts Library to the interface the main window reads. Every call goes straight to the library
 * and nothing is cached here, so a listener that reads again after `changed` gets the current
 * values. The library is held by reference and must outlive this object.
 */
#include "App/ShellLibraryLink.h"

#include "Library/Library.h"

namespace quavel {

ShellLibraryLink::ShellLibraryLink(Library& library, QObject* parent) : ShellLibrary(parent), library_(library) {
    // The braced list compiles only while these signals share one member pointer type; one with
    // other parameters needs its own connect.
    for (auto signal : {&Library::tracksChanged, &Library::albumsChanged, &Library::foldersChanged,
                        &Library::unavailableFoldersChanged, &Library::scanningChanged, &Library::scanStatusChanged,
                        &Library::remoteNameChanged})
        connect(&library_, signal, this, &ShellLibrary::changed);
}

size_t ShellLibraryLink::albumCount() const { return library_.albums().size(); }

size_t ShellLibraryLink::trackCount() const {
    // A null list counts as no tracks.
    const TrackList tracks = library_.trackList();
    return tracks ? tracks->size() : 0;
}

std::vector<std::string> ShellLibraryLink::folders() const { return library_.folders(); }
std::set<std::string> ShellLibraryLink::unavailableFolders() const { return library_.unavailableFolders(); }
bool ShellLibraryLink::isScanning() const { return library_.isScanning(); }
std::string ShellLibraryLink::scanStatus() const { return library_.scanStatus(); }
std::optional<std::string> ShellLibraryLink::remoteName() const { return library_.remoteName(); }
void ShellLibraryLink::addFolder(const std::string& path) { library_.addFolder(path); }
void ShellLibraryLink::reconnect() { library_.reconnect(); }

}  // namespace quavel
