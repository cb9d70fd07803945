#pragma once
// Import of playlist files. Not available in this build yet: importFiles()
// asks nothing, imports nothing and returns false.

namespace quavel {

class Library;

namespace PlaylistFiles {
bool importFiles(Library* library);
}

}  // namespace quavel
