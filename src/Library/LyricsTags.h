#pragma once
// Lyrics kept in an audio file's own tags, for the lyrics service: the texts
// found, most wanted first. Reads only; any thread.

#include <string>
#include <vector>

namespace quavel::LyricsTags {

// FLAC: the comments SYNCEDLYRICS, LYRICS, UNSYNCEDLYRICS and "UNSYNCED
// LYRICS" (names in any case), the first of each name, in that order; a FLAC
// file whose comments cannot be read is read like the others. Other files:
// ID3 unsynchronised-lyrics frames (MP3, WAV, AIFF), lyrics comments of Ogg
// files, and the container's lyrics item (the MP4 family).
std::vector<std::string> read(const std::string& path);

// The FLAC rule over a list of comment entries.
std::vector<std::string> fromComments(const std::vector<std::string>& entries);

}  // namespace quavel::LyricsTags
