#pragma once
// The queue follows the library's records of its files: when the library
// publishes its tracks anew (after a tag edit is saved and its files are read
// again, or after a rescan), the player's entries whose file the library now
// holds with other tags take the new record, the playing one at once, so the
// playback bar, the API's status and the media controls show it. Main thread.

namespace quavel {

class Library;
class Player;

// The link lasts as long as both do.
void followLibraryTags(Library& library, Player& player);

}  // namespace quavel
