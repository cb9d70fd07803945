/*
 * Passes each call straight to the Library held by reference, which must outlive this link;
 * albums() returns the library's own list, not a copy.
 */
#include "App/LibraryLink.h"

#include "Library/Library.h"

namespace quavel {

void LibraryLink::addFolder(const std::string& path) { library_.addFolder(path); }
void LibraryLink::rescan(bool force) { library_.rescan(force); }
std::optional<std::string> LibraryLink::remoteName() const { return library_.remoteName(); }
TrackList LibraryLink::tracks() const { return library_.trackList(); }
const std::vector<Album>& LibraryLink::albums() const { return library_.albums(); }

}  // namespace quavel
