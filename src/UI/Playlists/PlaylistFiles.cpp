#include "UI/Playlists/PlaylistFiles.h"

namespace quavel::PlaylistFiles {

bool importFiles(Library*) { return false; }

}  // namespace quavel::PlaylistFiles
